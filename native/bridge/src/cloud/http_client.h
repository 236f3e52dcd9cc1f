#pragma once
// HTTP requests to the sync server: certificate verification on, no
// redirects, a time limit on every request, and plain http only to this
// machine.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vx::cloud {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::string body;  // sent when not empty, or for PUT and POST
  std::string content_type = "application/json";
  // The answer's body goes to this file instead of `HttpResponse::body`.
  std::optional<std::filesystem::path> download_to;
  // The request body is read from this file instead of `body`.
  std::optional<std::filesystem::path> upload_from;
  // A limit on the whole request; zero for none, when `stall` alone bounds it.
  std::chrono::milliseconds timeout{30000};
  // The request fails when fewer than 1 KiB a second moved for this long.
  std::chrono::seconds stall{20};
  // The answer fails as too large past this many bytes (0: no limit).
  std::size_t max_body_bytes = 0;
  // When given and set, the request ends early (as a transport fault).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
  long status = 0;  // 0 when no answer came
  std::string body;
  std::string failure;  // the transport's description when no answer came
  // Why no answer came, for the caller to tell a passing fault from one that
  // trying again cannot mend.
  enum class Fault { None, Transport, Certificate, Refused, TooLarge, LocalFile };
  Fault fault = Fault::None;
};

// Why the URL cannot be used for sync, or none: only http and https, http
// only to a loopback address, and no user information in it. The text shows
// the URL without its user information.
std::optional<std::string> url_refusal(const std::string& url);

class HttpClient {
 public:
  HttpClient(std::string user, std::string password);
  // Sends one request; never throws. The URL must have passed url_refusal.
  HttpResponse send(const HttpRequest& request) const;

 private:
  std::string user_;
  std::string password_;
};

}  // namespace vx::cloud
