#pragma once

// The search index: for each note a 1024-bit signature of the byte trigrams
// of its search text, 64 notes to a row of note_search_blocks keyed by
// rowid / 64. It only narrows the notes a search reads; the substring rule
// still decides. A note whose row cannot be read, or whose content does not
// parse, has every bit set, so that every reader that must report it reads
// it. Triggers put the rowid of every inserted, updated or deleted notes row
// into note_search_pending, whoever writes; those rows count as unknown
// until a write of this store folds them in.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vx::search_index {

inline constexpr std::size_t kSignatureBytes = 128;
inline constexpr int64_t kSlotsPerBlock = 64;
inline constexpr std::size_t kBlockBytes = kSignatureBytes * kSlotsPerBlock;
// Kept in schema_meta under "search_index"; another value means the blocks
// were written under other rules and are rebuilt.
inline constexpr std::string_view kFormat = "trigram-1024-v1";

// Created when missing; the blocks are then rebuilt.
inline constexpr std::string_view kSchema = R"(
CREATE TABLE IF NOT EXISTS note_search_blocks (block INTEGER PRIMARY KEY, signatures BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS note_search_pending (note_rowid INTEGER PRIMARY KEY);
CREATE TRIGGER IF NOT EXISTS note_search_insert AFTER INSERT ON notes BEGIN
  INSERT OR IGNORE INTO note_search_pending(note_rowid) VALUES (new.rowid);
END;
CREATE TRIGGER IF NOT EXISTS note_search_update AFTER UPDATE ON notes BEGIN
  INSERT OR IGNORE INTO note_search_pending(note_rowid) VALUES (old.rowid);
  INSERT OR IGNORE INTO note_search_pending(note_rowid) VALUES (new.rowid);
END;
CREATE TRIGGER IF NOT EXISTS note_search_delete AFTER DELETE ON notes BEGIN
  INSERT OR IGNORE INTO note_search_pending(note_rowid) VALUES (old.rowid);
END;
)";
// The objects kSchema creates.
inline constexpr int kSchemaObjects = 5;
inline constexpr std::string_view kSchemaObjectsSql =
    "SELECT count(*) FROM sqlite_master WHERE name IN ('note_search_blocks', "
    "'note_search_pending', 'note_search_insert', 'note_search_update', 'note_search_delete')";

using Signature = std::array<uint8_t, kSignatureBytes>;

// The text a search term is looked for in: the lower-cased title, a line
// feed, the lower-cased plain text. A line feed ends every context of
// lower-casing, so the two parts are lower-cased apart.
void search_text(std::string_view title, std::string_view plain_text, std::string& out);

// The bits of every three-byte window of `text`; no bits for shorter text.
Signature signature_of(std::string_view text);

// Every bit set: the signature of a row that must always be read.
Signature all_bits();

// True when every bit of `needle` is set in `stored` (kSignatureBytes long).
bool may_contain(const uint8_t* stored, const Signature& needle);

}  // namespace vx::search_index

namespace vx {

// One note's signature, by the rowid of its notes row.
struct NoteSignature {
  int64_t rowid = 0;
  search_index::Signature bits{};
};

}  // namespace vx
