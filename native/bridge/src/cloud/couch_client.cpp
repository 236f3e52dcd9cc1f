/*
 * Turns the bridge's needs into HTTP requests on one user's CouchDB database, and the answers into
 * feed entries, revisions or a CloudFailure. Plain requests go through call() to
 * send_with_retries(), asset transfers enter at send_with_retries(), and the long-poll goes
 * straight to the HTTP client. Where a bad status should throw, the answer passes require(), and
 * JSON is checked for its shape before its members are used. A 404 that means a missing document
 * has to be tested before require(), which takes it for a missing database. The caller carries
 * feed positions and revisions from one call to the next.
 */
#include "couch_client.h"

#include <openssl/evp.h>

#include <cstdint>
#include <fstream>
#include <thread>

#include "vx/ascii.h"
#include "vx/base64.h"
#include "vx/sha256.h"
#include "vx/uuid.h"

namespace vx::cloud {

namespace {

// CouchDB keeps "_local/" documents out of the changes feed, so the epoch never arrives as a
// record. The slash is part of the id and must reach the server as it is, so this path does not go
// through path_segment().
constexpr const char* kEpochDoc = "_local/vexalune-epoch";
// Lower case for database names, where CouchDB refuses capitals; upper case for percent escapes.
constexpr const char* kHex = "0123456789abcdef";
constexpr const char* kUpperHex = "0123456789ABCDEF";

bool is_lower_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "_" and "~" are left out although URLs allow them: path_segment() adds them back, while
// doc_id_for() escapes them, so a record named "a_b" gets an id ending in "a%5Fb".
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || is_lower_alnum(c) || c == '-' || c == '.';
}

// Every byte that `keep` refuses becomes `marker` and two hex digits.
template <class Keep>
std::string escape_bytes(std::string_view text, Keep keep, char marker, const char* hex) {
  std::string out;
  // The bytes are taken as unsigned, so a byte above 127 still gives two indexes from 0 to 15:
  // 0xC3 becomes the digits at 12 and 3.
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      out += marker;
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Capitals, "-" and "_" are escaped too: "Bob" becomes "_42ob" and "a-b" becomes "a_2db". A plain
// "-" in the finished name is therefore a separator.
std::string encode_db_part(const std::string& text) {
  return escape_bytes(text, is_lower_alnum, '_', kHex);
}

// Percent-encodes one URL path segment (also "/", ":" and "%").
std::string path_segment(std::string_view text) {
  // A document id that already holds escapes is escaped once more: "%2F" goes out as "%252F", and
  // the server's single decoding gives back the id with its "%2F".
  return escape_bytes(
      text, [](unsigned char c) { return is_unreserved(c) || c == '_' || c == '~'; }, '%',
      kUpperHex);
}

// Text that does not parse gives a null value instead of an exception, so callers have to test the
// type before they use a member.
Json parse_body(const HttpResponse& response) {
  JsonParse parsed = parse_json(response.body);
  if (auto* value = std::get_if<Json>(&parsed)) return std::move(*value);
  return Json();
}

// Joins CouchDB's "error" and "reason" members, as in "conflict: Document update conflict."; empty
// when the body holds neither as text.
std::string reason_of(const HttpResponse& response) {
  Json body = parse_body(response);
  if (body.is_object()) {
    std::string error =
        body.contains("error") && body["error"].is_string() ? body["error"].get<std::string>() : "";
    std::string reason = body.contains("reason") && body["reason"].is_string()
                             ? body["reason"].get<std::string>()
                             : "";
    if (!error.empty() && !reason.empty()) return error + ": " + reason;
    if (!error.empty()) return error;
    return reason;
  }
  return "";
}

bool worth_another_try(const HttpResponse& response) {
  // Without a status only a transport fault is tried again; a refused certificate, an answer over
  // the size limit or an unreadable local file is returned at once.
  if (response.status == 0) return response.fault == HttpResponse::Fault::Transport;
  return response.status == 500 || response.status == 502 || response.status == 503 ||
         response.status == 504 || response.status == 429;
}

// Why a document's text cannot be taken, or none.
std::optional<std::string> unreadable_doc_text(const HttpResponse& response, Json& doc) {
  // The size limit is tested before parsing, so the text names the limit rather than a parse
  // error.
  if (response.fault == HttpResponse::Fault::TooLarge) {
    return "larger than " + std::to_string(kMaxDocBytes) + " bytes";
  }
  JsonParse parsed = parse_json(response.body);
  if (auto* error = std::get_if<JsonParseError>(&parsed)) return error->message;
  // `doc` is overwritten even when the value turns out not to be an object, so entry() clears it
  // again after a failure.
  doc = std::move(std::get<Json>(parsed));
  if (!doc.is_object()) return "not a JSON object";
  return std::nullopt;
}

// The body of an answer when `fits` takes it; otherwise the server's answer
// is unreadable, in the words of `unreadable`.
template <class Fits>
Json body_that(const HttpResponse& response, Fits fits, const char* unreadable) {
  Json body = parse_body(response);
  if (!fits(body)) throw CloudFailure(CloudFault::ServerResponseBad, unreadable);
  return body;
}

bool is_object(const Json& body) {
  return body.is_object();
}

// page_from() loops over "results" without a test of its own and relies on this one having passed.
bool is_changes_body(const Json& body) {
  return body.is_object() && body.contains("results") && body["results"].is_array();
}

constexpr const char* kUnreadablePage = "sync server sent an unreadable page of changes";
constexpr const char* kUnreadableSave = "sync server sent an unreadable save answer";

// A sequence value is passed on as the server gave it, text or number, and "now" goes through as
// text. The unsigned test comes first because an unsigned number also counts as an integer, and
// one above the int64_t range would be spoiled by the second branch. Anything else, such as null,
// starts at "0", the beginning of the feed.
std::string seq_text(const Json& since) {
  if (since.is_string()) return since.get<std::string>();
  if (since.is_number_unsigned()) return std::to_string(since.get<uint64_t>());
  if (since.is_number_integer()) return std::to_string(since.get<int64_t>());
  return "0";
}

}  // namespace

std::optional<std::string> md5_digest(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(1 << 16);
  // The last read usually ends short and puts the stream in a failed state, yet its bytes still
  // count, so gcount() decides what is hashed. A file of 70 000 bytes is hashed as 65 536 and then
  // 4 464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0 &&
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount())) != 1)
      return std::nullopt;
  }
  // Reaching the end of the file sets only the end and fail bits; bad() singles out a real read
  // error, which must not yield the digest of half a file.
  if (in.bad()) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  return "md5-" + base64_encode(std::span<const uint8_t>(digest, length));
}

std::string server_database_name(const std::string& user, const std::string& database) {
  std::string name = "vexalune-" + encode_db_part(user) + "-" + encode_db_part(database);
  // The server allows 238 characters; a long name becomes a digest of both parts.
  if (name.size() > 200) {
    // The line break keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // give the same digest.
    std::string both = user + "\n" + database;
    name = "vexalune-" +
           sha256_hex(std::span(reinterpret_cast<const uint8_t*>(both.data()), both.size()));
  }
  return name;
}

// The type is written unescaped, so it must consist of letters alone for record_id_from_doc_id()
// to accept the id again.
std::string doc_id_for(const RecordID& id) {
  return id.type + ":" + escape_bytes(id.name, is_unreserved, '%', kUpperHex);
}

// Reverses doc_id_for(): "Note:a%2Fb" gives type "Note" and name "a/b". Ids without a colon, such
// as "_design/x", with anything but letters before it, with an unescaped special character after
// it or with an empty name give none.
std::optional<RecordID> record_id_from_doc_id(std::string_view doc_id) {
  std::size_t colon = doc_id.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  RecordID id;
  id.type = std::string(doc_id.substr(0, colon));
  for (char c : id.type) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
  }
  std::string_view rest = doc_id.substr(colon + 1);
  for (char c : rest) {
    if (c != '%' && !is_unreserved(static_cast<unsigned char>(c))) return std::nullopt;
  }
  auto name = ascii::percent_decode(rest, ascii::BadEscape::kRefuse);
  if (!name) return std::nullopt;
  id.name = std::move(*name);
  if (id.name.empty()) return std::nullopt;
  return id;
}

// `config` is moved from first, so the later members read `config_`. This depends on `config_`
// being declared before `database_` and `http_` in the class, since members are initialised in
// that order.
CouchClient::CouchClient(SyncConfig config, const std::string& database)
    : config_(std::move(config)),
      database_(server_database_name(config_.user, database)),
      http_(config_.user, config_.password) {}

// With five tries the waits are 250, 500, 1000 and 2000 ms, so 3.75 seconds of sleep come on top
// of the requests themselves. The calling thread is blocked meanwhile.
HttpResponse CouchClient::send_with_retries(const HttpRequest& request) const {
  std::chrono::milliseconds wait = kFirstRetryWait;
  HttpResponse response;
  for (int attempt = 1;; ++attempt) {
    response = http_.send(request);
    // The last try returns whatever came, without another sleep; callers judge the answer
    // themselves.
    if (attempt == kRequestTries || !worth_another_try(response)) return response;
    std::this_thread::sleep_for(wait);
    wait *= 2;
  }
}

// `path` is appended as it stands, so callers escape its segments first.
HttpResponse CouchClient::call(const std::string& method, const std::string& path,
                               const std::string& body, std::size_t max_body_bytes) const {
  HttpRequest request;
  request.method = method;
  request.url = config_.url + "/" + path;
  request.body = body;
  request.timeout = kRequestTimeout;
  request.max_body_bytes = max_body_bytes;
  return send_with_retries(request);
}

void CouchClient::fail(const HttpResponse& response, const std::string& what) const {
  // The transport faults come before the status, because an answer that never arrived has no
  // status worth reporting. The certificate case precedes the plain status 0 so that its own
  // wording is kept.
  if (response.fault == HttpResponse::Fault::Certificate) {
    throw CloudFailure(CloudFault::NetworkFailure, "the sync server's certificate was refused (" +
                                                       what + "): " + response.failure);
  }
  if (response.fault == HttpResponse::Fault::TooLarge) {
    throw CloudFailure(CloudFault::ServerResponseBad,
                       "sync server sent too large an answer (" + what + "): " + response.failure);
  }
  if (response.status == 0) {
    throw CloudFailure(CloudFault::NetworkFailure,
                       "sync server unreachable (" + what + "): " + response.failure);
  }
  std::string reason = reason_of(response);
  std::string detail = "sync server answered " + std::to_string(response.status) + " to " + what +
                       (reason.empty() ? "" : ": " + reason);
  switch (response.status) {
    case 401:
      throw CloudFailure(CloudFault::NotAuthenticated, detail);
    case 403:
      throw CloudFailure(CloudFault::PermissionFailure, detail);
    default:
      throw CloudFailure(CloudFault::ServerRejected, detail);
  }
}

// A 404 is accepted only when listed. read_epoch(), entry() and get_doc() therefore look for a
// missing document before they call this.
void CouchClient::require(const HttpResponse& response, std::initializer_list<long> accepted,
                          const std::string& what) const {
  for (long status : accepted) {
    if (response.status == status) return;
  }
  if (response.status == 404)
    throw CloudFailure(CloudFault::DatabaseNotFound, missing_database_text());
  fail(response, what);
}

std::string CouchClient::read_epoch() const {
  // Asking for the database first makes its absence throw; otherwise the 404 of the epoch document
  // alone would pass for a database that has no epoch yet.
  require(call("GET", path_segment(database_)), {200}, "the sync database");
  HttpResponse epoch = call("GET", path_segment(database_) + "/" + kEpochDoc);
  if (epoch.status == 404) return "";
  require(epoch, {200}, "the sync database's epoch");
  Json body = parse_body(epoch);
  if (body.is_object() && body.contains("epoch") && body["epoch"].is_string()) {
    return body["epoch"].get<std::string>();
  }
  return "";
}

std::string CouchClient::ensure_database() const {
  std::string db = path_segment(database_);
  HttpResponse info = call("GET", db);
  if (info.status == 404) {
    HttpResponse made = call("PUT", db);
    // 412: made meanwhile by another instance of the same account.
    require(made, {201, 202, 412}, "creating the sync database");
    // In CouchDB a non-empty member list closes the database to other ordinary users, and the
    // empty admin lists leave its administration to server admins.
    Json security = {
        {"admins", {{"names", Json::array()}, {"roles", Json::array()}}},
        {"members", {{"names", Json::array({config_.user})}, {"roles", Json::array()}}}};
    require(call("PUT", db + "/_security", security.dump()), {200, 201},
            "the sync database's members");
  } else {
    require(info, {200}, "the sync database");
  }
  // An epoch already there is kept, since a new one would make the database look deleted and made
  // again.
  std::string epoch = read_epoch();
  if (!epoch.empty()) return epoch;
  epoch = new_uuid_v4();
  HttpResponse written = call("PUT", db + "/" + kEpochDoc, Json({{"epoch", epoch}}).dump());
  // The document is sent without a revision, so the server answers 409 if another instance wrote
  // one first. That epoch wins and is read back, and both instances end up with the same value.
  if (written.status == 409) return read_epoch();
  require(written, {200, 201}, "the sync database's epoch");
  return epoch;
}

namespace {

ChangesPage page_from(const Json& body, const Json& since, int limit, bool with_docs) {
  ChangesPage page;
  for (const Json& result : body["results"]) {
    // An entry without an id is dropped here but still counts towards `count` below, so it cannot
    // make a full page look like the last one.
    if (!result.is_object() || !result.contains("id") || !result["id"].is_string()) continue;
    ChangesEntry entry;
    entry.doc_id = result["id"].get<std::string>();
    entry.deleted = result.value("deleted", false) == true;
    // The feed's first listed revision is taken; when the shape differs, `rev` stays empty.
    if (result.contains("changes") && result["changes"].is_array() && !result["changes"].empty() &&
        result["changes"][0].is_object() && result["changes"][0].contains("rev") &&
        result["changes"][0]["rev"].is_string()) {
      entry.rev = result["changes"][0]["rev"].get<std::string>();
    }
    // Without documents asked for, `doc` stays null and `unreadable` empty, so an empty
    // `unreadable` says nothing about `doc` in such a page.
    if (!entry.deleted && with_docs) {
      if (!result.contains("doc") || !result["doc"].is_object()) {
        entry.unreadable = "the server sent no document";
      } else {
        entry.doc = result["doc"];
        if (entry.doc.value("_deleted", false) == true) entry.deleted = true;
      }
    }
    page.entries.push_back(std::move(entry));
  }
  // Falling back to `since` keeps the caller's place when the server names none, instead of
  // sending it back to the start.
  page.last_seq = body.contains("last_seq") ? body["last_seq"] : since;
  std::size_t count = body["results"].size();
  bool pending =
      body.contains("pending") && body["pending"].is_number() && body["pending"].get<double>() > 0;
  // Either sign is enough: with a limit of 100, 100 results mean more even without "pending", and
  // 40 results with "pending" at 7 do too. A feed that ends exactly on a full page costs one
  // extra, empty request.
  page.more = count >= static_cast<std::size_t>(limit) || pending;
  // An empty page ends the reading whatever "pending" says, or a caller that loops on `more` could
  // ask for the same place forever.
  if (count == 0) page.more = false;
  return page;
}

}  // namespace

ChangesPage CouchClient::change_ids(const Json& since, int limit) const {
  std::string path = path_segment(database_) + "/_changes?limit=" + std::to_string(limit) +
                     "&since=" + path_segment(seq_text(since));
  HttpResponse response = call("GET", path, "", kMaxPageBytes);
  require(response, {200}, "the sync database's changes");
  return page_from(body_that(response, is_changes_body, kUnreadablePage), since, limit, false);
}

ChangesPage CouchClient::changes_without_docs(const Json& since, int limit) const {
  // The list of ids fixes the page's extent, `last_seq` and `more`; the documents are then fetched
  // with one request each.
  ChangesPage page = change_ids(since, limit);
  for (ChangesEntry& entry : page.entries) {
    if (entry.deleted) continue;
    // The loop variable hides the method's name, hence `this->`. The document read is the current
    // one and may be newer than the change listed, or gone, in which case the entry becomes a
    // deletion.
    ChangesEntry read = this->entry(entry.doc_id);
    // The revision from the feed is preferred, and the one in the document fills in only when the
    // feed gave none.
    read.rev = entry.rev.empty() ? read.rev : entry.rev;
    entry = std::move(read);
  }
  return page;
}

ChangesPage CouchClient::changes(const Json& since, int limit) const {
  std::string path = path_segment(database_) +
                     "/_changes?include_docs=true&limit=" + std::to_string(limit) +
                     "&since=" + path_segment(seq_text(since));
  HttpResponse response = call("GET", path, "", kMaxPageBytes);
  // A page over the size limit is no failure here; it goes on to the shape check, which turns to
  // reading the documents singly.
  if (response.fault != HttpResponse::Fault::TooLarge)
    require(response, {200}, "the sync database's changes");
  Json body = parse_body(response);
  // A page that cannot be read as a whole is read document by document, so
  // one bad document stays that document's.
  if (!is_changes_body(body)) return changes_without_docs(since, limit);
  return page_from(body, since, limit, true);
}

std::pair<std::vector<ChangesEntry>, Json> CouchClient::wait_for_changes(
    const Json& since, std::chrono::milliseconds wait, const std::atomic<bool>& cancel) const {
  HttpRequest request;
  request.url = config_.url + "/" + path_segment(database_) +
                "/_changes?feed=longpoll&limit=100&timeout=" + std::to_string(wait.count()) +
                "&since=" + path_segment(seq_text(since));
  // The server itself ends the poll after `wait`, so the local limit must be longer: 25 000 ms of
  // waiting gives 50 000 ms here. The poll may be silent all that time, so the stall limit is set
  // to the same 50 seconds.
  request.timeout = wait + kRequestTimeout;
  request.stall = std::chrono::duration_cast<std::chrono::seconds>(request.timeout);
  request.max_body_bytes = kMaxPageBytes;
  request.cancel = &cancel;
  // Sent once, without send_with_retries(): the watch loop that calls this has its own growing
  // waits and has to notice `cancel` quickly.
  HttpResponse response = http_.send(request);
  require(response, {200}, "the sync database's changes");
  // The 100 has to match the limit in the URL, because page_from() compares the number of results
  // with it.
  ChangesPage page =
      page_from(body_that(response, is_changes_body, kUnreadablePage), since, 100, false);
  return {std::move(page.entries), page.last_seq};
}

ChangesEntry CouchClient::entry(const std::string& doc_id) const {
  ChangesEntry entry;
  entry.doc_id = doc_id;
  HttpResponse response =
      call("GET", path_segment(database_) + "/" + path_segment(doc_id), "", kMaxDocBytes);
  if (response.status == 404) {
    entry.deleted = true;
    return entry;
  }
  // Too large a document is reported in the entry rather than thrown, so one such document does
  // not stop the whole page.
  if (response.fault != HttpResponse::Fault::TooLarge)
    require(response, {200}, "reading " + doc_id);
  if (auto why = unreadable_doc_text(response, entry.doc)) {
    entry.unreadable = *why;
    // Clears what a failed read may have left, so `doc` is never set together with `unreadable`.
    entry.doc = Json();
    return entry;
  }
  if (entry.doc.contains("_rev") && entry.doc["_rev"].is_string())
    entry.rev = entry.doc["_rev"].get<std::string>();
  return entry;
}

void CouchClient::download_asset(const std::string& doc_id, const std::filesystem::path& to,
                                 const Json& stub) const {
  // Stays empty when the stub gives no usable length; the size checks are then skipped, and the
  // request's own byte limit still holds.
  std::optional<uint64_t> length;
  if (stub.is_object() && stub.contains("length") && stub["length"].is_number_unsigned())
    length = stub["length"].get<uint64_t>();
  if (length && *length > kMaxAssetBytes) {
    throw CloudFailure(
        CloudFault::ServerResponseBad,
        "its picture or file is larger than " + std::to_string(kMaxAssetBytes >> 20) + " MiB");
  }
  HttpRequest request;
  request.url = config_.url + "/" + path_segment(database_) + "/" + path_segment(doc_id) + "/" +
                kAssetAttachment;
  request.download_to = to;
  // Zero sets no total time, since a large file on a slow line may rightly take longer than
  // kRequestTimeout.
  request.timeout = std::chrono::milliseconds(0);
  request.max_body_bytes = kMaxAssetBytes;
  HttpResponse response = send_with_retries(request);
  std::error_code ignored;
  if (response.status != 200) {
    // Each failure after the request removes the file, so a partial or wrong copy is not left at
    // `to`.
    std::filesystem::remove(to, ignored);
    // Tested before fail(), which would report a 404 as a plain rejection instead of a missing
    // file.
    if (response.status == 404) {
      throw CloudFailure(CloudFault::AssetFileNotFound, "its file is missing on the sync server");
    }
    fail(response, "the file of " + doc_id);
  }
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(to, ec);
  if (!ec && length && size != *length) {
    std::filesystem::remove(to, ignored);
    throw CloudFailure(CloudFault::ServerResponseBad,
                       "its file arrived with " + std::to_string(size) + " bytes instead of " +
                           std::to_string(*length));
  }
  if (stub.is_object() && stub.contains("digest") && stub["digest"].is_string()) {
    const std::string expected = stub["digest"].get<std::string>();
    // Only "md5-" digests can be compared; others are passed over. If the file cannot be read,
    // md5_digest() gives none, which also counts as a mismatch.
    if (expected.rfind("md5-", 0) == 0 && md5_digest(to) != expected) {
      std::filesystem::remove(to, ignored);
      throw CloudFailure(CloudFault::ServerResponseBad, "its file does not match its digest");
    }
  }
}

// Storing an attachment makes a new revision of the document, so the caller must use the returned
// one for its next save; the old `rev` would then be refused as a conflict.
std::string CouchClient::put_asset(const std::string& doc_id, const std::optional<std::string>& rev,
                                   const std::filesystem::path& file) const {
  HttpRequest request;
  request.method = "PUT";
  request.url = config_.url + "/" + path_segment(database_) + "/" + path_segment(doc_id) + "/" +
                kAssetAttachment + (rev ? "?rev=" + path_segment(*rev) : "");
  request.upload_from = file;
  request.content_type = "application/octet-stream";
  request.timeout = std::chrono::milliseconds(0);
  HttpResponse response = send_with_retries(request);
  // A file that cannot be read locally must be told apart before require(), which would blame the
  // server for it.
  if (response.fault == HttpResponse::Fault::LocalFile) {
    throw CloudFailure(CloudFault::AssetFileNotFound, "its file cannot be read: " + file.string());
  }
  if (response.status == 409)
    throw CloudFailure(CloudFault::ServerRecordChanged,
                       "record " + doc_id + " was changed on the server");
  require(response, {200, 201}, "the file of " + doc_id);
  Json body = body_that(
      response,
      [](const Json& b) { return b.is_object() && b.contains("rev") && b["rev"].is_string(); },
      kUnreadableSave);
  return body["rev"].get<std::string>();
}

// A successful status covers the request, not each document: CouchDB reports conflicts in the
// single result objects, so the caller has to go through them.
Json CouchClient::bulk_docs(const Json& docs) const {
  HttpResponse response =
      call("POST", path_segment(database_) + "/_bulk_docs", Json({{"docs", docs}}).dump());
  require(response, {200, 201}, "saving records");
  return body_that(
      response, [](const Json& b) { return b.is_array(); }, kUnreadableSave);
}

// Unlike entry(), this throws when the document is unreadable, so none means only that the server
// answered 404.
std::optional<Json> CouchClient::get_doc(const std::string& doc_id) const {
  HttpResponse response =
      call("GET", path_segment(database_) + "/" + path_segment(doc_id), "", kMaxDocBytes);
  if (response.status == 404) return std::nullopt;
  require(response, {200}, "reading " + doc_id);
  return body_that(response, is_object, "sync server sent an unreadable record");
}

// An id absent from the map may be missing or deleted, but a missing database or an unreadable
// answer also gives an empty map. Absence alone therefore does not prove a deletion.
std::map<std::string, std::string> CouchClient::current_revs(
    const std::vector<std::string>& doc_ids) const {
  std::map<std::string, std::string> revs;
  if (doc_ids.empty()) return revs;
  HttpResponse response =
      call("POST", path_segment(database_) + "/_all_docs", Json({{"keys", doc_ids}}).dump());
  if (response.status == 404) return revs;
  require(response, {200}, "reading revisions");
  Json body = parse_body(response);
  if (!body.is_object() || !body.contains("rows") || !body["rows"].is_array()) return revs;
  for (const Json& row : body["rows"]) {
    // CouchDB answers an unknown key with a row that has an error and no id, which is skipped
    // here; a deleted document still has a row and is caught by the "deleted" test below.
    if (!row.is_object() || !row.contains("id") || !row["id"].is_string()) continue;
    if (!row.contains("value") || !row["value"].is_object()) continue;
    const Json& value = row["value"];
    if (value.value("deleted", false) == true) continue;
    if (value.contains("rev") && value["rev"].is_string()) {
      revs[row["id"].get<std::string>()] = value["rev"].get<std::string>();
    }
  }
  return revs;
}

AccountAnswer CouchClient::account() const {
  AccountAnswer answer;
  if (config_.user.empty()) {
    answer.state = AccountState::NoAccount;
    return answer;
  }
  HttpResponse session = call("GET", "_session");
  // Comes before the test for status 0, so that a certificate problem is flagged instead of
  // passing for a server that is merely out of reach.
  if (session.fault == HttpResponse::Fault::Certificate) {
    answer.state = AccountState::TemporarilyUnavailable;
    answer.certificate = true;
    answer.error = session.failure;
    return answer;
  }
  if (session.status == 0) {
    answer.state = AccountState::TemporarilyUnavailable;
    answer.error = session.failure;
    return answer;
  }
  if (session.status >= 500) {
    answer.state = AccountState::Unknown;
    answer.error = "it answered " + std::to_string(session.status);
    return answer;
  }
  if (session.status == 401) {
    answer.state = AccountState::NoAccount;
    return answer;
  }
  Json body = parse_body(session);
  if (session.status != 200 || !body.is_object() || !body.contains("userCtx") ||
      !body["userCtx"].is_object()) {
    answer.state = AccountState::Unknown;
    return answer;
  }
  // A missing name reads as null, and CouchDB also sends null for a session without a user, so
  // both fail the text test below.
  const Json& name = body["userCtx"]["name"];
  if (!name.is_string() || name.get<std::string>() != config_.user) {
    answer.state = AccountState::Unknown;
    return answer;
  }
  // The session only proves who the user is; this request shows whether the database may be used.
  HttpResponse db = call("GET", path_segment(database_));
  if (db.status == 403) {
    answer.state = AccountState::Restricted;
  } else if (db.status == 401) {
    answer.state = AccountState::NoAccount;
  } else if (db.status == 0) {
    answer.state = AccountState::TemporarilyUnavailable;
    answer.error = db.failure;
  } else {
    // A 404 lands here too: a database not made yet does not count against the account, as
    // ensure_database() can create it.
    answer.state = AccountState::Available;
  }
  return answer;
}

}  // namespace vx::cloud
