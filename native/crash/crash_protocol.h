#pragma once
// What the writing child tells the harness through its pipe. Each message is
// one write(2) of at most PIPE_BUF bytes, so it arrives whole or not at all:
//   "B <op> <id> <token> <folder>\n"  before an operation that changes the
//                                      note <id> ("-" for a new note)
//   "A\n" followed by "N <id> <revision> <folder> <token>\n" for each note the
//   operation wrote and "T <attachment> <sha256> <note>\n" for each attachment
//   it linked: sent only once the operation has returned success.

#include <string>

#include "vx/json.h"

namespace vexalune::crash {

// The document of a note whose title is `token`: one paragraph of it.
inline vx::Json token_document(const std::string& token) {
  return {
      {"type", "doc"},
      {"content",
       vx::Json::array({{{"type", "paragraph"},
                         {"content", vx::Json::array({{{"type", "text"}, {"text", token}}})}}})}};
}

// The child's loop: writes to the library in `data_dir` until it is killed.
// `run` makes its tokens unique among all runs.
[[noreturn]] void run_writer(const std::string& data_dir, int run, unsigned seed, int ack_fd);

}  // namespace vexalune::crash
