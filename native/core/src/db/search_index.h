#pragma once

// The search index: for each note two 2048-bit signatures of the byte
// n-grams of its search text, trigrams for terms of three to five bytes and
// six-grams for longer terms (whose words' trigrams are in most notes; their
// six-grams span the joins between words). The rows of note_search_blocks
// hold 64 notes' signatures of one kind, keyed by kind and rowid / 64. The
// index only narrows the notes a search reads; the substring rule decides.
// A note whose row cannot be read, or whose content does not parse, has
// every bit set, so that every reader that must report it reads it.
// Triggers put the rowid of every inserted, updated or deleted notes row
// into note_search_pending, whoever writes; those rows count as unknown
// until a write of this store folds them in.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vx::search_index {

inline constexpr std::size_t kSignatureBytes = 256;
inline constexpr int64_t kSlotsPerBlock = 64;
inline constexpr std::size_t kBlockBytes = kSignatureBytes * kSlotsPerBlock;
// Kept in schema_meta under "search_index"; another value means the blocks
// were written under other rules and are rebuilt.
inline constexpr std::string_view kFormat = "ngram-3-6-2048-v1";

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
// The signatures of one note, by kind.
using Signatures = std::array<Signature, 2>;
// The n of each kind's n-grams; a term is looked up by the longest that fits.
inline constexpr std::size_t kGramBytes[2] = {3, 6};
// Blocks of kind 1 are keyed from here on, those of kind 0 below.
inline constexpr int64_t kKindKeyOffset = int64_t{1} << 56;

// The text a search term is looked for in: the lower-cased title, a line
// feed, the lower-cased plain text. A line feed ends every context of
// lower-casing, so the two parts are lower-cased apart.
void search_text(std::string_view title, std::string_view plain_text, std::string& out);

// The bits of every n-byte window of `text` for one kind.
Signature signature_of(std::string_view text, int kind);
Signatures signatures_of(std::string_view text);

// Every bit set: the signatures of a row that must always be read.
Signatures all_bits();

// The kind a term is looked up by; none when it is shorter than a trigram.
std::optional<int> kind_for(std::string_view term);

// True when every bit of `needle` is set in `stored` (kSignatureBytes long).
bool may_contain(const uint8_t* stored, const Signature& needle);

}  // namespace vx::search_index

namespace vx {

// One note's signature, by the rowid of its notes row.
struct NoteSignature {
  int64_t rowid = 0;
  search_index::Signatures bits{};
};

}  // namespace vx
