#pragma once
// "-" as split's SOURCE: standard input, copied whole into a private folder of $TMPDIR first
// (a split needs the source's size before its first piece), under the name the index will
// record. The copy and its folder go when the object does.
#include <string>

#include "job/JobHost.h"

namespace plova::cli {

class StdinSource {
 public:
  StdinSource() = default;
  ~StdinSource();
  StdinSource(const StdinSource&) = delete;
  StdinSource& operator=(const StdinSource&) = delete;

  // Copies standard input into TMPDIR/plova-stdin-XXXXXX/NAME, NAME being the name part of
  // `name` ("stdin" when empty). When `name` is an existing file, the copy takes its last-write
  // time; otherwise it has the time of now. The host's stop is polled between blocks. False with
  // the reason in `problem` when the copy cannot be made, or when it was stopped.
  bool Copy(const std::string& name, JobHost& host, std::string& problem);
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace plova::cli
