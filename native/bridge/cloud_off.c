// The cloud bridge of a build without the iCloud entitlement: it never
// starts, so the sync engine shows sync as off. Its mirror is always empty.

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "vxck.h"

// Answers bridge calls with fixed results and no network: writes are refused with an error code,
// and fetches succeed with an empty record list. The calls share one piece of state, the error
// text behind g_lock, which set_error replaces, a fetch clears and a caller reads as a copy. No
// call has to come first, since the answers do not depend on vxck_init having run.
static const char kNoEntitlement[] = "this build has no iCloud entitlement; sync is off";
static const char kEmptyFetch[] = "{\"records\":[],\"deletedIds\":[],\"nextToken\":0}";

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static char* g_error = NULL;  // NULL reads as ""

static char* vxck_strdup(const char* text) {
  size_t n = strlen(text);
  char* copy = malloc(n + 1);
  if (copy != NULL) memcpy(copy, text, n + 1);
  return copy;
}

// The old text is freed before the new one is copied, so text must not point at g_error itself. A
// failed allocation leaves NULL, which reads as no error.
static void set_error(const char* text) {
  pthread_mutex_lock(&g_lock);
  free(g_error);
  g_error = text[0] == '\0' ? NULL : vxck_strdup(text);
  pthread_mutex_unlock(&g_lock);
}

static void copy_c_string(const char* text, char* buf, ptrdiff_t cap) {
  if (buf == NULL || cap <= 0) return;
  size_t n = strlen(text);
  // With cap 5, "restricted" is cut to n = 4 and arrives as "rest" with the NUL at buf[4].
  if ((size_t)(cap - 1) < n) n = (size_t)(cap - 1);
  memcpy(buf, text, n);
  buf[n] = '\0';
}

int32_t vxck_init(const char* app_support_dir) {
  (void)app_support_dir;
  set_error(kNoEntitlement);
  return VXCK_NO_ENTITLEMENT;
}

void vxck_shutdown(void) {}

char* vxck_last_error(void) {
  pthread_mutex_lock(&g_lock);
  // Copied under the lock, because set_error on another thread could free g_error during the read.
  char* copy = vxck_strdup(g_error != NULL ? g_error : "");
  pthread_mutex_unlock(&g_lock);
  return copy;
}

int32_t vxck_account_status(char* status, ptrdiff_t status_cap, char* note, ptrdiff_t note_cap) {
  copy_c_string("restricted", status, status_cap);
  copy_c_string("sync is not started", note, note_cap);
  return VXCK_OK;
}

int32_t vxck_upsert_record_json(const char* record_type, const char* fields_json) {
  if (record_type == NULL || fields_json == NULL) {
    set_error("missing args");
    return VXCK_FAILED;
  }
  set_error(kNoEntitlement);
  return VXCK_FAILED;
}

int32_t vxck_delete_record(const char* record_type, const char* record_name) {
  if (record_type == NULL || record_name == NULL) return VXCK_FAILED;
  set_error(kNoEntitlement);
  return VXCK_FAILED;
}

static int32_t empty_fetch(char** out_json) {
  // Cleared first, so that the text of an earlier refused write does not stay behind a successful
  // fetch.
  set_error("");
  if (out_json != NULL) *out_json = vxck_strdup(kEmptyFetch);
  return VXCK_OK;
}

int32_t vxck_fetch_all_json(const char* record_type_or_null, char** out_json) {
  (void)record_type_or_null;
  return empty_fetch(out_json);
}

int32_t vxck_fetch_changes_json(int64_t since, char** out_json) {
  (void)since;
  return empty_fetch(out_json);
}
