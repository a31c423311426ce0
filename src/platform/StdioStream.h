#pragma once
// The one owner of a stdio stream. As with UniqueFd, the destructor closes without a word; a
// writer calls Close() and checks it, because the close flushes what is still buffered and its
// failure means that data never reached the file.
#include <fcntl.h>

#include <cstdio>
#include <utility>

#include "platform/FailureCause.h"
#include "platform/UniqueFd.h"

namespace plova {

class StdioStream {
 public:
  StdioStream() = default;
  ~StdioStream() { Reset(); }
  StdioStream(const StdioStream&) = delete;
  StdioStream& operator=(const StdioStream&) = delete;

  // Closes any stream held, then opens one (fdopen's mode) on a duplicate of fd, closed on exec.
  // Closing the stream leaves fd open for its owner, such as a SafeOutput that flushes and
  // renames the file afterwards. False when fd cannot be duplicated or no stream can be made.
  bool OpenOnCopyOf(int fd, const char* mode) {
    Reset();
    UniqueFd copy(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
    if (!copy.IsOpen()) return false;
    f_ = ::fdopen(copy.get(), mode);
    if (f_) copy.Release();  // the stream owns it now
    return f_ != nullptr;
  }

  std::FILE* get() const { return f_; }
  bool IsOpen() const { return f_ != nullptr; }

  // Closes now. False when the flush or the close failed (its errno noted as the cause of the
  // failure); true when nothing was held.
  bool Close() {
    if (!f_) return true;
    if (std::fclose(std::exchange(f_, nullptr)) == 0) return true;
    NoteFailureCause(errno);
    return false;
  }

  // Closes silently, for a stream whose contents are being thrown away.
  void Reset() {
    if (f_) std::fclose(std::exchange(f_, nullptr));
  }

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace plova
