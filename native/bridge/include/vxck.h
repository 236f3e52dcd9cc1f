#pragma once
// The cloud bridge's C interface: fifteen functions on the one bridge object of
// the process, created by the first call of any of them.
//
// Text in: NUL-terminated UTF-8, copied during the call, never kept.
// Allocated text out (vxck_last_error, *out_json): a block from malloc() with a
// terminating NUL; the caller releases it with free(). Null only when the
// allocation failed.
// Every function runs on the calling thread and may be called from any thread
// except the bridge's own queue; none throws, aborts or logs.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes.
enum {
  VXCK_OK = 0,           // done
  VXCK_FAILED = 1,       // refused or failed; vxck_last_error says why
  VXCK_FETCH_ERROR = 2,  // JSON delivered, but the error text is not empty
  VXCK_NO_SERVER = 3,    // no sync server is configured; sync stays off
};

// The error text of a fetch (rc 2) whose exchange with the server has not
// ended in time and goes on in the background: no failure yet.
#define VXCK_STILL_RUNNING_TEXT "the sync server is slow to answer; sync goes on in the background"

// Starts the bridge in bridge_dir (null reads as ""). 0 when started now
// or before (a second call changes nothing), 1 when the directory cannot be
// created ("create app support: ..."), 3 when no sync server is configured
// ("no sync server is configured: ..."; every later call checks again).
int32_t vxck_init(const char* bridge_dir);

// Writes the mirror file if it is behind, drops the platform sync engine and
// marks the bridge stopped; records in memory, the directory and the error
// text stay.
void vxck_shutdown(void);

// Ends at once every wait of a vxck_ call under way for the server (the
// refresh before a fetch, a send, the account status), as if its limit had
// passed, and every such wait after it: for quitting, which waits for no
// server. Safe from any thread.
void vxck_interrupt(void);

// An allocated copy of the error text, "" when there is none. Reading it never
// clears it.
char* vxck_last_error(void);

// Asks for the account status (may block up to 8 s) and copies the status
// word ("ready", "noAccount" or "restricted") into status and the note into
// note: nothing is written when the buffer is null or its capacity is 0 or
// negative; otherwise at most capacity - 1 bytes and a NUL. Always 0.
int32_t vxck_account_status(char* status, ptrdiff_t status_cap, char* note, ptrdiff_t note_cap);

// Stores one record (its type and the JSON text of its field map) in the
// mirror and queues it for the server. 0 when stored; 1 with the error text
// otherwise ("missing args" for a null argument). The mirror file is written
// by the next vxck_flush, refresh or shutdown.
int32_t vxck_upsert_record_json(const char* record_type, const char* fields_json);

// Deletes one record by type and name, like an upsert. 0 when done; 1 with the
// error text, or 1 with the text unchanged when an argument is null.
int32_t vxck_delete_record(const char* record_type, const char* record_name);

// Writes the mirror file once for every change since its last write (a batch
// of upserts and deletions, say), flushed to the disk. 0 when the file is up
// to date; 1 with "local save: ..." when it could not be written (the changes
// stay in memory and the next write tries again).
int32_t vxck_flush(void);

// Every mirrored record of one type (null or "" for every type) after a
// refresh, with the current change token, as allocated JSON in *out_json
// (made and dropped when out_json is null). 0, or 2 when the error text is
// not empty after the fetch.
int32_t vxck_fetch_all_json(const char* record_type_or_null, char** out_json);

// The records and deletions since the change token `since`, after a refresh
// that blocks for at most about 30 s. Result as vxck_fetch_all_json; with 2
// the JSON is still delivered.
int32_t vxck_fetch_changes_json(int64_t since, char** out_json);

// The same answer without the records that did not change after `since`:
// the records changed since then, the deletions since then and the current
// token. Applied in order, it leaves a library as vxck_fetch_changes_json's
// answer does, at a cost that follows the changes, not the mirror.
int32_t vxck_fetch_changed_json(int64_t since, char** out_json);

// The mirrored records under the keys of keys_json (a JSON array of
// "Type/name" texts), as the mirror holds them now, in the answer form of
// vxck_fetch_changes_json without deletions; keys without a record are left
// out. No refresh runs. 0, or 1 with the error text when keys_json is not
// such an array.
int32_t vxck_fetch_records_json(const char* keys_json, char** out_json);

// An allocated text naming the records that sync leaves aside for now (a
// document on the server the bridge cannot take, a save the server refused),
// each with its reason; "" when there are none. Every other record syncs.
char* vxck_record_problems(void);

// Sends the queued changes to the server in the background now, after the
// refresh that runs when there is one; failures wait for the next refresh.
void vxck_send_now(void);

// Sends the queued changes now and waits at most timeout_ms for the send to
// end. The number of changes still waiting to be sent; when it is not 0,
// *out_reason (when out_reason is not null) receives an allocated text of
// why the last send stopped: "" when it did not fail, VXCK_STILL_RUNNING_TEXT
// when it goes on past the wait.
int64_t vxck_send_wait(int64_t timeout_ms, char** out_reason);

// Keeps a long-poll on the server's changes feed open and calls
// on_change(context) on the bridge's own thread when another writer changed
// the records, and once when the server is back after an outage; a second
// call replaces the first. vxck_shutdown stops it before it returns.
void vxck_watch_changes(void (*on_change)(void* context), void* context);

#ifdef __cplusplus
}
#endif
