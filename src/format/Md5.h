#pragma once
// MD5 (RFC 1321), producing the 16 digest bytes in the RFC's order. The index keeps the digest of
// the password bytes, from which a join recognises the right password.
#include <array>
#include <cstddef>
#include <cstdint>

namespace plova {

using Md5Bytes = std::array<uint8_t, 16>;

// Streaming MD5: Update any number of times, then Final. Final resets the object for a new message.
class Md5 {
 public:
  Md5() { Reset(); }
  void Reset();
  void Update(const void* data, size_t len);
  Md5Bytes Final();

 private:
  void Block(const uint8_t* p);

  uint32_t state_[4];
  uint64_t length_;  // bytes so far
  uint8_t buffer_[64];
  size_t buffered_;
};

// MD5 of length bytes. A negative length digests nothing and gives 16 zero bytes (no MD5 value
// is all zeros in practice, so it never matches a stored digest).
Md5Bytes Md5Digest(int64_t length, const void* bytes);

}  // namespace plova
