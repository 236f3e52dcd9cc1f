#pragma once
// HTTP requests to the sync server: certificate verification on, no
// redirects, a time limit on every request, and plain http only to this
// machine.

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
  std::chrono::milliseconds timeout{30000};
};

struct HttpResponse {
  long status = 0;  // 0 when no answer came
  std::string body;
  std::string failure;  // the transport's description when no answer came
};

// Why the URL cannot be used for sync, or none: only http and https, and
// http only to a loopback address.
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
