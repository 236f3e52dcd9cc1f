#include "sync_records.h"

#include <gtest/gtest.h>

#include "siphash.h"

namespace vexalune::sync {
namespace {

vx::Folder inbox() {
  return vx::Folder{"inbox", std::nullopt, "Inbox", 0, 1700000000000, 1700000000000, "inbox"};
}

vx::RemoteNote n1() {
  vx::RemoteNote n;
  n.id = "n1";
  n.folder_id = "inbox";
  n.title = "Hello";
  n.content = vx::Json::parse(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Hi"}]}]})");
  n.content_version = 1;
  n.created_at = 1700000000000;
  n.updated_at = 1700000000001;
  n.attachment_ids = {"b", "a"};
  return n;
}

TEST(Digest, KnownVectors) {
  EXPECT_EQ(canonical_text(folder_fields(inbox())),
            R"({"createdAt":1700000000000,"id":"inbox","name":"Inbox","parentId":null,)"
            R"("protectedRole":"inbox","siblingOrder":0,"updatedAt":1700000000000})");
  EXPECT_EQ(digest(folder_fields(inbox())), "a4ff2b8cef68528c");
  EXPECT_EQ(digest(note_fields(n1())), "02fcf7f9bdd07da6");
}

TEST(Digest, SipHashOfTheEmptyInputAndOfWholeBlocks) {
  // The tail block carries the length: inputs that differ only in length
  // (trailing zero bytes) hash apart.
  EXPECT_NE(siphash13(std::string_view("\0", 1)), siphash13(std::string_view("", 0)));
  EXPECT_NE(siphash13(std::string(8, '\0')), siphash13(std::string(16, '\0')));
  EXPECT_EQ(siphash13("abcdefgh"), siphash13("abcdefgh"));
}

TEST(NoteFields, CanonicalFormOfContentAndLinks) {
  vx::RemoteNote n = n1();
  FieldMap f = note_fields(n);
  EXPECT_EQ(f["attachmentIds"], R"(["a","b"])");
  EXPECT_EQ(n.attachment_ids, (std::vector<std::string>{"b", "a"}));  // the note's list stays
  EXPECT_EQ(f["archivedAt"], nullptr);
  EXPECT_EQ(f["trashedAt"], nullptr);
  n.attachment_ids.clear();
  EXPECT_EQ(note_fields(n)["attachmentIds"], "[]");
  // Escapes: only quote, backslash and control characters; "/" and
  // non-ASCII as they stand; a whole double keeps its fraction.
  n.content = vx::Json::parse(R"({"t":"a/b \"q\" \\ é\u0001\n","w":1.0,"x":0.5,"i":-3})");
  EXPECT_EQ(note_fields(n)["contentJson"],
            "{\"i\":-3,\"t\":\"a/b \\\"q\\\" \\\\ é\\u0001\\n\",\"w\":1.0,\"x\":0.5}");
}

TEST(NoteFields, WhatChangesTheDigest) {
  const std::string base = digest(note_fields(n1()));
  // The stored content's key order does not count.
  vx::RemoteNote reordered = n1();
  reordered.content = vx::Json::parse(
      R"({"content":[{"content":[{"text":"Hi","type":"text"}],"type":"paragraph"}],"type":"doc"})");
  EXPECT_EQ(digest(note_fields(reordered)), base);
  // Neither does the link order.
  vx::RemoteNote links = n1();
  links.attachment_ids = {"a", "b"};
  EXPECT_EQ(digest(note_fields(links)), base);
  // Plain text and revision are not part of the record.
  vx::Note stored;
  stored.id = "n1";
  stored.folder_id = "inbox";
  stored.title = "Hello";
  stored.content = n1().content;
  stored.created_at = 1700000000000;
  stored.updated_at = 1700000000001;
  stored.plain_text = "Hi";
  stored.revision = 7;
  const std::string a = digest(note_fields(local_note(stored, {"b", "a"})));
  stored.plain_text = "something else";
  stored.revision = 8;
  EXPECT_EQ(digest(note_fields(local_note(stored, {"b", "a"}))), a);
  EXPECT_EQ(a, base);

  struct Case {
    const char* what;
    void (*change)(vx::RemoteNote&);
  };
  const Case cases[] = {
      {"title", [](vx::RemoteNote& n) { n.title = "Hello!"; }},
      {"archive time", [](vx::RemoteNote& n) { n.archived_at = 5; }},
      {"trash time", [](vx::RemoteNote& n) { n.trashed_at = 5; }},
      {"links", [](vx::RemoteNote& n) { n.attachment_ids = {"a"}; }},
      {"folder", [](vx::RemoteNote& n) { n.folder_id = "f"; }},
      {"updated", [](vx::RemoteNote& n) { n.updated_at += 1; }},
      {"content", [](vx::RemoteNote& n) { n.content["type"] = "Doc"; }},
  };
  for (const Case& c : cases) {
    vx::RemoteNote n = n1();
    c.change(n);
    EXPECT_NE(digest(note_fields(n)), base) << c.what;
  }
}

TEST(NoteFields, LocalNoteTakesEveryExchangedField) {
  vx::Note stored;
  stored.id = "n9";
  stored.folder_id = "f2";
  stored.title = "Title";
  stored.content = n1().content;
  stored.content_version = 3;
  stored.plain_text = "Hi";
  stored.created_at = 11;
  stored.updated_at = 12;
  stored.revision = 4;
  stored.archived_at = 13;
  stored.trashed_at = 14;
  vx::RemoteNote expected;
  expected.id = "n9";
  expected.folder_id = "f2";
  expected.title = "Title";
  expected.content = n1().content;
  expected.content_version = 3;
  expected.created_at = 11;
  expected.updated_at = 12;
  expected.archived_at = 13;
  expected.trashed_at = 14;
  expected.attachment_ids = {"b", "a"};
  EXPECT_EQ(local_note(stored, {"b", "a"}), expected);
}

TEST(FolderFields, WhatChangesTheDigest) {
  const std::string base = digest(folder_fields(inbox()));
  vx::Folder f = inbox();
  f.sibling_order = 1;
  EXPECT_NE(digest(folder_fields(f)), base);
  f = inbox();
  f.name = "In";
  EXPECT_NE(digest(folder_fields(f)), base);
  f = inbox();
  f.parent_id = "p";
  EXPECT_NE(digest(folder_fields(f)), base);
  f = inbox();
  f.protected_role.reset();
  EXPECT_EQ(folder_fields(f)["protectedRole"], nullptr);
  EXPECT_NE(digest(folder_fields(f)), base);
}

TEST(AttachmentFields, CarryTheFilePath) {
  vx::Attachment a{"att-1", "p.png", "image/png", 3, 10, std::nullopt, "attachments/att-1"};
  FieldMap f = attachment_fields(a, "/data/attachments/att-1");
  EXPECT_EQ(canonical_text(f),
            R"({"assetPath":"/data/attachments/att-1","byteLength":3,"checksum":null,)"
            R"("createdAt":10,"id":"att-1","mediaType":"image/png","originalName":"p.png"})");
}

TEST(RecordKey, TypeSlashId) {
  EXPECT_EQ(record_key(kFolderType, "inbox"), "Folder/inbox");
  EXPECT_EQ(record_key(kNoteType, "n"), "Note/n");
}

}  // namespace
}  // namespace vexalune::sync
