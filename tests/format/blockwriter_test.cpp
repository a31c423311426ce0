/*
 * Checks what a block write leaves on disk and which result it reports, for the plain and the
 * chunked way of writing. WriteBlock is driven by path, with a create or append mode and an
 * optional length trailer; WriteChunked and OutputWriter are driven on a descriptor the test opens
 * itself. Successful writes are judged by reading the file back. Failures are real ones from the
 * system: paths that cannot be opened, a device that is always full, and a file-size limit set in
 * a child process.
 */
#include "format/BlockWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/TempDir.h"

namespace plova {
namespace {

using test::PatternBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Takes the first part by value, so the caller's vector stays as it was and calls can be nested.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The parameter is the chunked flag; gtest builds a new fixture for each test, so no run sees
// another's files.
class BlockWriterTest : public ::testing::TestWithParam<bool> {
 protected:
  TempDir dir;
};

// The new data is shorter than the old file on purpose: 300 bytes written over 5000 without
// replacing it would leave 4700 old bytes at the end.
TEST_P(BlockWriterTest, CreateReplacesExistingFileCompletely) {
  const bool chunked = GetParam();
  const std::string path = dir / "piece.000";
  WriteFile(path, PatternBytes(5000, 1));
  const auto data = PatternBytes(300, 2);
  EXPECT_EQ(WriteBlock(path, data.data(), data.size(), false, WriteMode::Create, chunked), BlockWrite::Done);
  EXPECT_EQ(ReadFile(path), data);
}

TEST_P(BlockWriterTest, AppendWithTrailerGrowsByLengthPlusFour) {
  const bool chunked = GetParam();
  const std::string path = dir / "last.piece";
  const auto head = PatternBytes(777, 3);
  WriteFile(path, head);
  // More than two chunks, so the chunked path writes full chunks and a partial one.
  const auto data = PatternBytes(2 * WriteChunkBytes + 12345, 4);
  EXPECT_EQ(WriteBlock(path, data.data(), data.size(), true, WriteMode::Append, chunked), BlockWrite::Done);
  const auto n = static_cast<uint32_t>(data.size());
  // The trailer is the 32-bit length of this block alone, low byte first, without the 777 bytes
  // already in the file. A length of 0x01020304 would give 04 03 02 01.
  const std::vector<uint8_t> trailer = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  EXPECT_EQ(ReadFile(path), Concat(Concat(head, data), trailer));
}

INSTANTIATE_TEST_SUITE_P(PlainAndChunked, BlockWriterTest, ::testing::Bool());

TEST(BlockWriterErrors, OpenFailuresCannotOpen) {
  TempDir dir;
  const uint8_t byte = 1;
  EXPECT_EQ(WriteBlock(dir / "missing", &byte, 1, false, WriteMode::Append, false), BlockWrite::CannotOpen);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << "append never creates";
  // Create makes the file but not the folders above it.
  EXPECT_EQ(WriteBlock(dir / "no/such/folder/p", &byte, 1, false, WriteMode::Create, false), BlockWrite::CannotOpen);
  // A folder or a pipe of the piece's name is not deleted to make room.
  std::filesystem::create_directory(dir / "sub");
  EXPECT_EQ(WriteBlock(dir / "sub", &byte, 1, false, WriteMode::Create, false), BlockWrite::CannotOpen);
  // No reader has the pipe open, so a plain blocking open for writing would hang the test here
  // instead of failing.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(WriteBlock(dir / "fifo", &byte, 1, false, WriteMode::Create, false), BlockWrite::CannotOpen);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
}

TEST(BlockWriterErrors, CreateReplacesLinkNotItsTarget) {
  TempDir dir;
  const auto target = PatternBytes(100, 5);
  WriteFile(dir / "target", target);
  std::filesystem::create_symlink(dir / "target", dir / "piece");
  const auto data = PatternBytes(10, 6);
  EXPECT_EQ(WriteBlock(dir / "piece", data.data(), data.size(), false, WriteMode::Create, false), BlockWrite::Done);
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "piece"));
  EXPECT_EQ(ReadFile(dir / "piece"), data);
  // Writing through the link would also make the piece read back right; only the unchanged target
  // tells the two apart.
  EXPECT_EQ(ReadFile(dir / "target"), target);
}

TEST(BlockWriterErrors, FullDeviceLeavesDataNotWritten) {
  const auto data = PatternBytes(3 * WriteChunkBytes, 7);
  // /dev/full opens normally and fails each write with ENOSPC, so the error comes from the data
  // and the trailer is never reached.
  for (bool chunked : {false, true}) {
    EXPECT_EQ(WriteBlock("/dev/full", data.data(), data.size(), true, WriteMode::Append, chunked), BlockWrite::DataNotWritten);
    EXPECT_EQ(WriteBlock("/dev/full", data.data(), 10, false, WriteMode::Append, chunked), BlockWrite::DataNotWritten);
  }
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The first of three chunks fails with more to follow, which is reported apart from a failure of
  // the final one.
  EXPECT_EQ(WriteChunked(fd, data.data(), data.size()), ChunkedWrite::FullChunkFailed);
  // Exactly one chunk is the last one.
  EXPECT_EQ(WriteChunked(fd, data.data(), WriteChunkBytes), ChunkedWrite::LastChunkFailed);
  EXPECT_FALSE(OutputWriter(false).Write(fd, data.data(), data.size()));
  EXPECT_FALSE(OutputWriter(true).Write(fd, data.data(), data.size()));
  close(fd);
}

// Room for the data but not for its trailer: a file-size limit in a child process makes the
// trailer's write fall short (SIGXFSZ ignored, so the write just returns short).
TEST(BlockWriterErrors, ShortTrailerLeavesTrailerNotWritten) {
  TempDir dir;
  const auto data = PatternBytes(3 * WriteChunkBytes, 9);
  for (bool chunked : {false, true}) {
    const std::string path = dir / (chunked ? "chunked" : "plain");
    // The limit holds for a whole process and would hit the later tests too, so only a child gets
    // it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      // Two of the trailer's four bytes fit.
      const rlimit limit{data.size() + 2, data.size() + 2};
      setrlimit(RLIMIT_FSIZE, &limit);
      // The result travels as the exit status. _exit runs no destructors or exit handlers, so the
      // child does not remove the folder the parent still uses.
      _exit(static_cast<int>(WriteBlock(path, data.data(), data.size(), true, WriteMode::Create, chunked)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(BlockWrite::TrailerNotWritten)) << (chunked ? "chunked" : "plain");
  }
}

TEST(WriteChunkedTest, SeeksToEndBeforeEachChunk) {
  TempDir dir;
  const std::string path = dir / "out";
  WriteFile(path, PatternBytes(10, 8));
  // Opened without O_APPEND: unless the writer seeks, the first 10 bytes would be overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // positioned at 0
  ASSERT_GE(fd, 0);
  const auto data = PatternBytes(WriteChunkBytes + 1, 9);
  EXPECT_EQ(WriteChunked(fd, data.data(), data.size()), ChunkedWrite::Done);
  EXPECT_EQ(WriteChunked(fd, data.data(), 0), ChunkedWrite::Done);
  EXPECT_EQ(close(fd), 0);
  EXPECT_EQ(ReadFile(path), Concat(PatternBytes(10, 8), data));
}

TEST(OutputWriterTest, PlainAndChunkedWriteTheSameBytes) {
  TempDir dir;
  const auto data = PatternBytes(WriteChunkBytes * 2 + 3, 10);
  for (bool chunked : {false, true}) {
    const std::string path = dir / (chunked ? "chunked" : "plain");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    OutputWriter writer;
    writer.SetChunked(chunked);
    EXPECT_TRUE(writer.Write(fd, data.data(), data.size()));
    // An empty write succeeds and adds nothing, as the comparison below confirms.
    EXPECT_TRUE(writer.Write(fd, data.data(), 0));
    EXPECT_EQ(close(fd), 0);
    EXPECT_EQ(ReadFile(path), data);
  }
}

}  // namespace
}  // namespace plova
