/*
 * Gives store tests an opened library in a temporary directory, and reaches the same database file
 * through separate SQLite connections to read or change rows behind the store's back. SetUp opens
 * the store first; if that fails, the test body does not run, so db() is not used empty.
 */
#include "test_support.h"

#include <cstdlib>
#include <stdexcept>

namespace vx::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vexalune-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away from the directory; without them its entries could not be
  // removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string query_text(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* conn = nullptr;
  sqlite3_open(file.c_str(), &conn);
  sqlite3_stmt* s = nullptr;
  // This also stays the answer when the SQL does not compile.
  std::string out = "<none>";
  if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    // Copied now, because finalizing the statement frees the column's text.
    out = t ? std::string(reinterpret_cast<const char*>(t)) : "<null>";
  }
  sqlite3_finalize(s);
  sqlite3_close(conn);
  return out;
}

void StoreTest::SetUp() {
  Result<Database> opened = Database::open(db_file(), attachments());
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  db_.emplace(std::move(opened).value());
}

void StoreTest::raw_sql(const std::string& sql) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(db_file().c_str(), &conn), SQLITE_OK);
  char* message = nullptr;
  int rc = sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &message);
  // Copied so that everything is released before the assertion, which returns from the function on
  // failure.
  std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(conn);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

Json StoreTest::paragraph_doc(const std::string& text) {
  Json para = {{"type", "paragraph"}};
  if (!text.empty()) para["content"] = Json::array({{{"type", "text"}, {"text", text}}});
  return {{"type", "doc"}, {"content", Json::array({para})}};
}

Folder StoreTest::make_folder(const std::string& name, const std::optional<std::string>& parent,
                              int64_t now) {
  return ok(db().create_folder(name, parent, now));
}

Note StoreTest::make_note(const std::string& folder_id, const std::string& title,
                          const std::string& body, int64_t now) {
  return ok(db().create_note(folder_id, title, paragraph_doc(body), now));
}

}  // namespace vx::testing
