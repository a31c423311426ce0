#pragma once
// The one owner of a POSIX file descriptor. The destructor closes without a word, which suits a
// descriptor that was only read from; a writer calls Close() and checks it, because a failed close
// can be the first sign that written data never reached the file.
#include <unistd.h>

#include <utility>

namespace plova {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Closes the descriptor held, silently, and takes fd (-1: holds none).
  void Reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
  }

  // Gives the descriptor up without closing it; the caller owns it from here on.
  int Release() { return std::exchange(fd_, -1); }

  // Closes now. False when close() failed; never retried on EINTR, since on Linux the descriptor
  // is gone either way. True when nothing was held.
  bool Close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace plova
