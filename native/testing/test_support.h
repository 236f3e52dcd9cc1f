#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "vx/database.h"

namespace vx::testing {

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One value read with a separate connection, as text: "<none>" without a
// row, "<null>" for NULL.
std::string query_text(const std::filesystem::path& file, const std::string& sql);

// A library in a temporary directory: "vexalune.db" and "attachments".
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::filesystem::path db_file() const { return dir_.path() / "vexalune.db"; }
  std::filesystem::path attachments() const { return dir_.path() / "attachments"; }
  Database& db() { return *db_; }

  // Runs SQL on a second connection, for rows the store would never write.
  void raw_sql(const std::string& sql);

  // The document of one paragraph holding the text.
  static Json paragraph_doc(const std::string& text);

  Folder make_folder(const std::string& name, const std::optional<std::string>& parent = {},
                     int64_t now = 1000);
  Note make_note(const std::string& folder_id, const std::string& title,
                 const std::string& body = "", int64_t now = 1000);

  TempDir dir_;
  std::optional<Database> db_;
};

// The value of a result that must succeed (a copy, so that it outlives the
// temporary result).
template <class T>
T ok(const Result<T>& r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
  if (!r.ok()) throw std::runtime_error(r.error().display());
  return r.value();
}

inline void ok(const Status& s) {
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().display());
  if (!s.ok()) throw std::runtime_error(s.error().display());
}

template <class R>
NativeError err(const R& r) {
  EXPECT_FALSE(r.ok());
  if (r.ok()) throw std::runtime_error("expected a failure");
  return r.error();
}

}  // namespace vx::testing
