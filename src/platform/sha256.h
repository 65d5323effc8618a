#pragma once
// SHA-256 of a stream of bytes, from Nettle: the sums of the catalogue of the disks.

#include <cstddef>
#include <memory>
#include <string>

struct sha256_ctx;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(const void* bytes, size_t count);
  // The sum of everything added, in lower-case hex; the sum starts over afterwards.
  std::string hexDigest();

 private:
  std::unique_ptr<sha256_ctx> context;
};
