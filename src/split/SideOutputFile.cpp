#include "split/SideOutputFile.h"

#include <cerrno>
#include <cstdio>

#include "platform/FailureCause.h"

namespace plova {

namespace {

// The temporaries of a split's side outputs carry the split's tag: the next split cleans them.
constexpr char SideOutputTag[] = "split";

}  // namespace

SideOutputFile::~SideOutputFile() { Drop(); }

void SideOutputFile::Drop() {
  file_.Reset();
  out_.Abandon();
}

bool SideOutputFile::Create(const std::string& path) {
  Close();
  path_ = path;
  good_ = true;
  marked_ = false;
  // Like a piece, a list or page replaces a file or link of its name, never a folder or device.
  if (!out_.Create(path, SideOutputTag)) return false;
  if (!file_.OpenOnCopyOf(out_.fd(), "wb")) {
    out_.Abandon();
    return false;
  }
  return true;
}

bool SideOutputFile::Put(const std::string& bytes) {
  if (!file_.IsOpen()) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    NoteFailureCause(errno);
    good_ = false;
  }
  return good_;
}

bool SideOutputFile::Close() {
  if (!file_.IsOpen()) return Good();
  if (!file_.Close()) good_ = false;
  // A list or page the writer found wrong would stand for a split that failed: it never takes
  // its name.
  if (!Good() || !out_.Commit()) {
    good_ = false;
    out_.Abandon();
  }
  return Good();
}

}  // namespace plova
