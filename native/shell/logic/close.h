#pragma once

namespace vx {

// Progress of the close handshake for one window. The shell keeps one per
// window label; a fresh record has every flag false.
struct CloseHandshake {
  // The window's interface listens for close requests.
  bool frontend_ready = false;
  // A close or exit request arrived before the interface was ready and is
  // still to be delivered.
  bool close_pending = false;
  // The interface authorised the close of the last open window: the process
  // is ending.
  bool close_authorized = false;

  bool operator==(const CloseHandshake&) const = default;
};

}  // namespace vx
