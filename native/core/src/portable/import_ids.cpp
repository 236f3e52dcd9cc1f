/*
 * Derives new ids from SHA-256 over the object's random key followed by the old id, and keeps the
 * first 16 digest bytes of added ids in a vector for lookup. Adding comes first, then seal(), then
 * mapped(); fresh() depends on the key alone and works at any point.
 */
#include "portable/import_ids.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>

#include "vx/uuid.h"

namespace vx::detail {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

ImportIds::ImportIds() {
  if (RAND_bytes(key_.data(), static_cast<int>(key_.size())) != 1) {
    throw std::runtime_error("no random bytes for an import key");
  }
}

ImportIds::Digest ImportIds::digest(std::string_view old) const {
  // One context per thread: the notes are prepared on several.
  thread_local std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
  Digest out{};
  unsigned int length = 0;
  // Initialising again resets the thread's reused context, so nothing of an earlier digest, even
  // one that failed midway, enters this one.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), key_.data(), key_.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), old.data(), old.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != out.size()) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  return out;
}

ImportIds::Half ImportIds::half(const Digest& d) {
  Half h{};
  // The words take the machine's byte order, which is enough for comparing halves with each other.
  std::memcpy(h.data(), d.data(), sizeof h);
  return h;
}

std::string ImportIds::id_of(const Digest& d) {
  return format_uuid_v4(std::span<const uint8_t, 16>(d.data(), 16));
}

std::string ImportIds::fresh(std::string_view old) const {
  return id_of(digest(old));
}

void ImportIds::add(std::string_view old) {
  members_.push_back(half(digest(old)));
}

void ImportIds::seal() {
  // Sorting puts equal halves side by side for unique() and gives mapped() the order its binary
  // search needs.
  std::sort(members_.begin(), members_.end());
  members_.erase(std::unique(members_.begin(), members_.end()), members_.end());
  members_.shrink_to_fit();
}

std::optional<std::string> ImportIds::mapped(std::string_view old) const {
  const Digest d = digest(old);
  if (!std::binary_search(members_.begin(), members_.end(), half(d))) return std::nullopt;
  return id_of(d);
}

}  // namespace vx::detail
