#include "split/SideOutputFile.h"

namespace plova {

SideOutputFile::~SideOutputFile() { Close(); }

SideOutputFile::SideOutputFile(SideOutputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)), good_(other.good_) {}

SideOutputFile& SideOutputFile::operator=(SideOutputFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
    good_ = other.good_;
  }
  return *this;
}

bool SideOutputFile::Create(const std::string& path) {
  Close();
  path_ = path;
  good_ = true;
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

bool SideOutputFile::Put(const std::string& bytes) {
  if (!file_) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) good_ = false;
  return good_;
}

bool SideOutputFile::Close() {
  if (!file_) return good_;
  if (std::fclose(file_) != 0) good_ = false;
  file_ = nullptr;
  return good_;
}

}  // namespace plova
