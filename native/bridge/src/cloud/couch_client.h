#pragma once
// The user's database on a CouchDB server: one per user and database name,
// its epoch document, pages of its changes feed, batched saves, attachments, and
// the session answer for the account.

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud_types.h"
#include "http_client.h"
#include "sync_config.h"
#include "vx/json.h"

namespace vx::cloud {

// The server's name of a user's database: "vexalune-", the user, "-" and the
// database's name,
// each with every byte outside a-z and 0-9 written as "_" and two hex digits,
// so the name meets the server's rules and no two users share one.
std::string server_database_name(const std::string& user, const std::string& database);

// A record's document id: its type, ":" and its name with every byte outside
// A-Z, a-z, 0-9, "-" and "." written as "%" and two hex digits; it never
// starts with "_" and never holds "/".
std::string doc_id_for(const RecordID& id);
// The record identity of a document id, or none for ids that are not ours.
std::optional<RecordID> record_id_from_doc_id(std::string_view doc_id);

// The name of the document attachment that holds a record's asset.
inline constexpr const char* kAssetAttachment = "asset";

struct ChangesEntry {
  std::string doc_id;
  std::string rev;  // the revision the change made, when the server said
  bool deleted = false;
  Json doc;  // the document, for changes that are not deletions
  // Why the document cannot be read (too large, too deep, not valid text);
  // empty when `doc` holds it.
  std::string unreadable;
};

struct ChangesPage {
  std::vector<ChangesEntry> entries;
  Json last_seq;
  bool more = false;  // more changes follow this page
};

enum class AccountState { Available, NoAccount, Restricted, TemporarilyUnavailable, Unknown };

struct AccountAnswer {
  AccountState state = AccountState::Unknown;
  std::string error;         // the server's or the transport's words, when any
  bool certificate = false;  // the server's certificate failed verification
};

class CouchClient {
 public:
  CouchClient(SyncConfig config, const std::string& database);

  const std::string& user() const { return config_.user; }
  const std::string& url() const { return config_.url; }
  const SyncConfig& config() const { return config_; }
  const std::string& database() const { return database_; }
  // What a status says when the user's database is missing on the server.
  std::string missing_database_text() const {
    return "the sync server has no database " + database_;
  }

  // The database's epoch: a random id written when the database is made, so a
  // database deleted and made again is told apart. "" when it has none.
  // Throws CloudFailure (CloudFault::DatabaseNotFound when the database is missing).
  std::string read_epoch() const;
  // Makes the database with the user as its only member and its epoch
  // document when missing; returns the epoch. Throws CloudFailure.
  std::string ensure_database() const;
  // One bounded page of the changes feed after `since` (a sequence value as
  // the server gave it, or 0). Throws CloudFailure.
  ChangesPage changes(const Json& since, int limit) const;
  // The same page with document ids, revisions and deletions alone, no
  // documents. Throws CloudFailure.
  ChangesPage change_ids(const Json& since, int limit) const;
  // One document as a changes entry: deleted when missing, unreadable when
  // the bridge cannot read it. Throws CloudFailure when no answer came.
  ChangesEntry entry(const std::string& doc_id) const;
  // Writes the asset attachment of a document to a file, checked against the
  // document's stub (`length`, `digest`) when given. Throws CloudFailure.
  void download_asset(const std::string& doc_id, const std::filesystem::path& to,
                      const Json& stub = Json()) const;
  // Sends a file as a document's asset attachment, streamed, over revision
  // `rev` (none for a document the server does not hold); the new revision.
  // Throws CloudFailure (CloudFault::ServerRecordChanged when `rev` is not current).
  std::string put_asset(const std::string& doc_id, const std::optional<std::string>& rev,
                        const std::filesystem::path& file) const;
  // Saves documents in one request; one result object per document.
  // Throws CloudFailure (CloudFault::DatabaseNotFound when the database is missing).
  Json bulk_docs(const Json& docs) const;
  // Waits up to `wait` for changes after `since` ("now" for the present end
  // of the feed): their document ids with revisions, and the new place.
  // Throws CloudFailure; ends early when `cancel` is set.
  std::pair<std::vector<ChangesEntry>, Json> wait_for_changes(
      const Json& since, std::chrono::milliseconds wait, const std::atomic<bool>& cancel) const;
  // The current document, or none when it is missing or deleted.
  std::optional<Json> get_doc(const std::string& doc_id) const;
  // The current revision of each document that exists and is not deleted.
  std::map<std::string, std::string> current_revs(const std::vector<std::string>& doc_ids) const;
  // The account behind the configured user; never throws.
  AccountAnswer account() const;

 private:
  HttpResponse call(const std::string& method, const std::string& path,
                    const std::string& body = "", std::size_t max_body_bytes = 0) const;
  // Sends a request again after a server fault or a cut connection, waiting
  // longer each time; the last answer when all tries failed.
  HttpResponse send_with_retries(const HttpRequest& request) const;
  ChangesPage changes_without_docs(const Json& since, int limit) const;
  [[noreturn]] void fail(const HttpResponse& response, const std::string& what) const;
  // Returns when the answer's status is one of `accepted`; otherwise throws:
  // a 404 as the database missing, anything else as fail() words it.
  void require(const HttpResponse& response, std::initializer_list<long> accepted,
               const std::string& what) const;

  SyncConfig config_;
  std::string database_;
  HttpClient http_;
};

// The request timeout of every call to the server but transfers of assets,
// which are bounded by their progress instead.
inline constexpr std::chrono::milliseconds kRequestTimeout{25000};
// Tries of one request before its fault is reported.
inline constexpr int kRequestTries = 5;
// The wait before the second try; doubled before each later one.
inline constexpr std::chrono::milliseconds kFirstRetryWait{250};

// The most the server may send in one page of changes, and for one document
// (a note's content of 900 000 bytes, escaped, with its other fields).
inline constexpr std::size_t kMaxPageBytes = 32u << 20;
inline constexpr std::size_t kMaxDocBytes = 4u << 20;
// The largest asset taken or sent.
inline constexpr std::size_t kMaxAssetBytes = 10u << 20;
// The most document text one save request carries.
inline constexpr std::size_t kMaxBatchBytes = 4u << 20;

// "md5-" and the base64 of a file's MD5, as the server writes digests; none
// when the file cannot be read.
std::optional<std::string> md5_digest(const std::filesystem::path& file);

}  // namespace vx::cloud
