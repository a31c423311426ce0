#pragma once
// Reading a file's bytes where they lie in the page cache, without copying them out: the file is
// mapped a window at a time, so memory stays bounded whatever its length. A read error or a file
// cut short under the mapping (which the kernel tells with SIGBUS) ends the walk as a failed read
// instead of ending the program.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace plova {

// Hands the bytes [offset, offset + length) of fd to visit in order, a window of at most
// windowBytes at a time. False when the file cannot be mapped or read there, or when visit
// returns false. visit must hold nothing that needs its destructor: a failed read leaves it
// mid-way.
bool VisitMappedBytes(int fd, int64_t offset, int64_t length, size_t windowBytes,
                      const std::function<bool(const uint8_t*, size_t)>& visit);

}  // namespace plova
