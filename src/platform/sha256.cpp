/*
 * Feeds bytes to a Nettle context and renders its digest as 64 hex digits.
 */
#include "platform/sha256.h"

#include <nettle/sha2.h>

Sha256::Sha256() : context(std::make_unique<sha256_ctx>()) { sha256_init(context.get()); }

// Defined here, where sha256_ctx is complete, as unique_ptr's deleter needs.
Sha256::~Sha256() = default;

void Sha256::add(const void* bytes, size_t count) {
  sha256_update(context.get(), count, static_cast<const uint8_t*>(bytes));
}

std::string Sha256::hexDigest() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(context.get(), sizeof digest, digest);  // also starts the context over
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    // High nibble first: 0x3A gives 3a.
    text += hex[byte >> 4];
    text += hex[byte & 0x0F];
  }
  return text;
}
