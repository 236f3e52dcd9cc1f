/*
 * Carries out one blocking HTTP request through libcurl and turns every outcome into an
 * HttpResponse. HttpClient::send asks url_refusal about the address, sets up a fresh curl handle,
 * and lets the callbacks move the bodies while curl_easy_perform runs. Sink is the state shared
 * between send and write_sink: it says where the answer goes and whether it outgrew its limit. No
 * handle is kept between requests, so calls share just the stored user and password, which send
 * only reads.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "sync_config.h"

namespace vx::cloud {

namespace {

// Called by both url_refusal and the constructor, since an address may be checked before any
// client exists; call_once keeps two threads from initialising curl at once.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 in dotted form
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 0;
  std::size_t i = 0;
  // The bound includes host.size() so that a trailing dot yields an empty last part: "127.0.0.1."
  // comes round with i at 10, finds end equal to i and is refused.
  while (i <= host.size()) {
    std::size_t end = host.find('.', i);
    if (end == std::string::npos) end = host.size();
    // At most three digits a part keeps value at 999 or less before the range check.
    if (end == i || end - i > 3) return false;
    int value = 0;
    for (std::size_t k = i; k < end; ++k) {
      if (host[k] < '0' || host[k] > '9') return false;
      value = value * 10 + (host[k] - '0');
    }
    if (value > 255) return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

// Where an answer goes, and how much of it may come.
struct Sink {
  std::string* body = nullptr;
  std::FILE* file = nullptr;
  std::size_t limit = 0;
  std::size_t received = 0;
  bool too_large = false;
};

// Curl takes any count other than n as a write error and stops. The limit is checked before the
// chunk is stored: with a limit of 1000 and 900 bytes received, a chunk of 200 is dropped whole,
// while one of 100 still fits.
size_t write_sink(char* data, size_t size, size_t count, void* user) {
  Sink& sink = *static_cast<Sink*>(user);
  std::size_t n = size * count;
  sink.received += n;
  if (sink.limit != 0 && sink.received > sink.limit) {
    sink.too_large = true;
    return 0;  // aborts the transfer
  }
  if (sink.file != nullptr) return std::fwrite(data, 1, n, sink.file);
  sink.body->append(data, n);
  return n;
}

// A nonzero return makes curl abandon the transfer, which send then reports as a transport fault.
int check_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

size_t read_file(char* data, size_t size, size_t count, void* user) {
  return std::fread(data, 1, size * count, static_cast<std::FILE*>(user));
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::optional<std::string> url_refusal(const std::string& url) {
  global_init();
  // Never sent, and never shown: a password belongs in the keyring.
  if (url_has_user_info(url)) return user_info_refusal_text();
  std::unique_ptr<CURLU, CurlDeleter> parsed(curl_url());
  // With no flags curl guesses no scheme, so a bare "example.org" fails here and not at the scheme
  // checks below.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return "sync server URL is not a valid URL: " + url_for_text(url);
  }
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  // Copied first, because both strings belong to curl until curl_free.
  std::string s = scheme ? scheme : "";
  std::string h = host ? host : "";
  curl_free(scheme);
  curl_free(host);
  if (s == "https") return std::nullopt;
  if (s == "http") {
    if (is_loopback_host(h)) return std::nullopt;
    return "sync server must use https unless it runs on this machine: " + url_for_text(url);
  }
  return "sync server URL must begin with https:// : " + url_for_text(url);
}

HttpClient::HttpClient(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
  global_init();
}

// A request that gets no answer leaves status at 0 and puts the reason in failure.
HttpResponse HttpClient::send(const HttpRequest& request) const {
  HttpResponse response;
  if (auto refusal = url_refusal(request.url)) {
    response.failure = *refusal;
    response.fault = HttpResponse::Fault::Refused;
    return response;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    response.failure = "could not start an HTTP request";
    return response;
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back to the caller as its 3xx status, so the password is not carried on to
  // another address.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for its timeouts, which is unsafe in a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Connecting gets at most 10 seconds: a timeout of 30000 gives 10000, one of 5000 gives 5000.
  // Zero needs its own case, as curl would read it as its much longer default.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.timeout.count() == 0
                                         ? 10000
                                         : std::min<long long>(request.timeout.count(), 10000)));
  // A large transfer takes as long as it needs while it moves.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall.count()));
  if (!user_.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
  }
  // This replaces only the method's word, not how curl behaves; without NOBODY a HEAD request
  // would wait for a body that never comes.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  bool has_body = !request.body.empty() || request.method == "PUT" || request.method == "POST" ||
                  request.upload_from.has_value();
  // Declared outside the branch so that the file stays open until the transfer is over.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> upload(nullptr, std::fclose);
  if (request.upload_from) {
    std::error_code ec;
    auto size = std::filesystem::file_size(*request.upload_from, ec);
    upload.reset(ec ? nullptr : std::fopen(request.upload_from->c_str(), "rb"));
    if (!upload) {
      response.failure = "cannot read " + request.upload_from->string();
      response.fault = HttpResponse::Fault::LocalFile;
      return response;
    }
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, read_file);
    curl_easy_setopt(c, CURLOPT_READDATA, upload.get());
    // The known size lets curl announce a Content-Length instead of sending in chunks.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  } else if (has_body) {
    // Curl keeps this pointer without copying, so request.body must stay unchanged until the
    // transfer ends. The explicit size lets the body hold zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  std::unique_ptr<curl_slist, CurlDeleter> headers;
  curl_slist* list = curl_slist_append(nullptr, "Accept: application/json");
  if (has_body) {
    std::string type = "Content-Type: " + request.content_type;
    list = curl_slist_append(list, type.c_str());
  }
  // A header name without a value removes curl's own "Expect: 100-continue", which could delay a
  // large body while curl waits for the server's consent.
  list = curl_slist_append(list, "Expect:");
  headers.reset(list);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

  Sink sink;
  sink.body = &response.body;
  sink.limit = request.max_body_bytes;
  // Opened after the other early returns, so the one fclose below is enough; an existing file is
  // emptied.
  if (request.download_to) {
    sink.file = std::fopen(request.download_to->c_str(), "wb");
    if (sink.file == nullptr) {
      response.failure = "cannot write " + request.download_to->string();
      response.fault = HttpResponse::Fault::LocalFile;
      return response;
    }
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_sink);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (request.cancel != nullptr) {
    // Curl calls the progress callback only when NOPROGRESS is off.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_cancel);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
  }
  char error_buffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  CURLcode rc = curl_easy_perform(c);
  // The file is closed whatever the outcome. Buffered bytes may fail to reach the disk only now,
  // but that is reported only when the transfer itself succeeded, so an earlier fault is not
  // hidden.
  if (sink.file != nullptr && std::fclose(sink.file) != 0 && rc == CURLE_OK) {
    response.failure = "cannot write " + request.download_to->string();
    response.fault = HttpResponse::Fault::LocalFile;
    return response;
  }
  // Must come before the rc check: the abort in write_sink also sets an error code, which would
  // pass for a transport fault.
  if (sink.too_large) {
    response.failure = "the answer is larger than " + std::to_string(sink.limit) + " bytes";
    response.fault = HttpResponse::Fault::TooLarge;
    response.body.clear();
    return response;
  }
  if (rc != CURLE_OK) {
    response.failure = error_buffer[0] != 0 ? error_buffer : curl_easy_strerror(rc);
    response.fault = (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
                         ? HttpResponse::Fault::Certificate
                         : HttpResponse::Fault::Transport;
    return response;
  }
  // Any HTTP status counts as an answer, so a 404 leaves fault at None and the caller must look at
  // status.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace vx::cloud
