#include "join/Passwords.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "format/Crc16.h"
#include "format/Md5.h"
#include "format/Password.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

// Records the box's caption and pre-filled text as well.
class PasswordHost : public ScriptedHost {
 public:
  // The pre-filled text has to be recorded before the base call, because text is passed by
  // reference and carries the answer back.
  bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) override {
    captions.push_back(caption);
    prefilled.push_back(text);
    return ScriptedHost::AskPassword(caption, prompt, text);
  }
  std::vector<std::string> captions, prefilled;
};

// Fills in both values a digest record is checked by, the CRC and the MD5, from the same password
// bytes.
DigestRecord DigestOf(const std::string& password) {
  DigestRecord r;
  r.passwordCrc = Crc16(password.data(), password.size());
  r.passwordDigest = Md5Digest(static_cast<int64_t>(password.size()), password.data());
  return r;
}

struct PasswordCase {
  const char* what;
  std::string password;            // as the request gives it
  std::vector<std::string> typed;  // box answers (OK); none left means Cancel
  PasswordCheck check;
  std::vector<std::string> prompts;
  std::string refusal;  // the one error report, when refused
};

// One table for both record forms: the second chance, its prompts and its refusals.
TEST(CheckPassword, SecondChanceThroughTheBox) {
  const PasswordCheck accepted = PasswordCheck::Accepted;
  const PasswordCheck cancelled = PasswordCheck::BoxCancelled;
  const PasswordCheck wrongAgain = PasswordCheck::WrongAgain;
  const std::vector<PasswordCase> cases = {
      {"right in the request: no box", "secret", {}, accepted, {}, ""},
      {"hex form of the right one", "%736563726574", {}, accepted, {}, ""},
      {"empty, then cancelled", "", {}, cancelled, {"要輸入密碼喔"}, "要輸入密碼喔"},
      {"empty, then right", "", {"secret"}, accepted, {"要輸入密碼喔"}, ""},
      {"hex of a zero byte is empty", "%00", {}, cancelled, {"要輸入密碼喔"}, "要輸入密碼喔"},
      {"wrong, then right", "wrong", {"secret"}, accepted, {"密碼錯誤 請再一次輸入 加油～"}, ""},
      {"wrong, then hex of the right", "wrong", {"%736563726574"}, accepted, {"密碼錯誤 請再一次輸入 加油～"}, ""},
      {"wrong twice", "wrong", {"again"}, wrongAgain, {"密碼錯誤 請再一次輸入 加油～"}, "密碼錯誤"},
      {"wrong, then cancelled", "wrong", {}, cancelled, {"密碼錯誤 請再一次輸入 加油～"}, "要輸入密碼喔"},
  };
  for (int form : {1, 2}) {
    for (const PasswordCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (form == 1 ? " (legacy)" : " (digest)"));
      PasswordHost host;
      for (const auto& t : c.typed) host.passwordAnswers.push_back(t);
      PasswordEntry entry;
      uint16_t key = 77;
      const PasswordCheck check =
          form == 1 ? CheckLegacyPassword("secret", "結合錯誤", c.password, host, entry)
                    : CheckDigestPassword("結合錯誤", DigestOf("secret"), true, c.password, host, key, entry);
      EXPECT_EQ(check, c.check);
      EXPECT_EQ(host.passwordPrompts, c.prompts);
      for (const auto& caption : host.captions) EXPECT_EQ(caption, "密碼輸入");
      if (!host.prefilled.empty()) {
        EXPECT_EQ(host.prefilled[0], DecodeHexPassword(c.password));
      }
      if (c.refusal.empty()) {
        EXPECT_TRUE(host.reports.empty());
        EXPECT_EQ(entry.fromBox, !c.typed.empty());
        if (entry.fromBox) {
          EXPECT_EQ(entry.text, c.typed[0]);
        }
        if (form == 2) {
          EXPECT_EQ(key, FoldPasswordKey(Crc16("secret", 6), "secret", true));
        }
      } else {
        ASSERT_EQ(host.reports.size(), 1u);
        EXPECT_EQ(host.reports[0].text, c.refusal);
        EXPECT_EQ(host.reports[0].caption, "結合錯誤");
        EXPECT_EQ(host.reports[0].icon, IconKind::Error);
        EXPECT_FALSE(entry.fromBox);
      }
    }
  }
}

// A password whose CRC equals the right one's passes the CRC step and is refused by the digest.
TEST(CheckPassword, SameCrcWrongPasswordRefused) {
  const std::string right = "secret";
  const uint16_t target = Crc16(right.data(), right.size());
  // Two bytes appended to any prefix can steer a CRC-16 to any value: search them.
  std::string twin;
  for (int a = 0; a < 256 && twin.empty(); ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string candidate = "other";
      candidate += static_cast<char>(a ? a : 1);
      candidate += static_cast<char>(b ? b : 1);
      if (Crc16(candidate.data(), candidate.size()) == target && candidate != right) {
        twin = candidate;
        break;
      }
    }
  }
  ASSERT_FALSE(twin.empty());
  PasswordHost host;
  PasswordEntry entry;
  uint16_t key = 0;
  EXPECT_EQ(CheckDigestPassword("結合錯誤", DigestOf(right), false, twin, host, key, entry),
            PasswordCheck::BoxCancelled);
  EXPECT_EQ(host.passwordPrompts, std::vector<std::string>{"密碼錯誤 請再一次輸入 加油～"});
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].text, "要輸入密碼喔");
}

TEST(VerifyRestoredFile, ThreeResults) {
  TempDir tmp;
  const std::string data = "restored data";
  WriteFile(tmp / "out", data);
  WriteFile(tmp / "empty", "");
  const SourceCrc crc = Crc16(data.data(), data.size());
  struct Case {
    std::optional<SourceCrc> stored;
    std::string path;
    VerifyResult result;
    std::string outcome;
  };
  const VerifyResult mismatch = VerifyResult::Mismatch;
  const std::vector<Case> cases = {
      {std::nullopt, tmp / "out", VerifyResult::NotChecked, "標準復原結合 (CRC未檢查)"},
      {crc, tmp / "out", VerifyResult::Verified, "復原正常完成"},
      {static_cast<SourceCrc>(crc ^ 1), tmp / "out", mismatch, "pending"},
      // Empty or missing files never match, not even the CRC of nothing (0xFFFF).
      {0xFFFF, tmp / "empty", mismatch, "pending"},
      {0x0000, tmp / "empty", mismatch, "pending"},
      {crc, tmp / "gone", mismatch, "pending"},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    std::string outcome = "pending";
    EXPECT_EQ(VerifyRestoredFile(c.stored, c.path, host, outcome), c.result) << c.path;
    EXPECT_EQ(outcome, c.outcome);
    if (c.result == mismatch) {
      ASSERT_EQ(host.reports.size(), 1u);
      EXPECT_EQ(host.reports[0].text, "雖然復原結合出來但是CRC不符合");
      EXPECT_EQ(host.reports[0].caption, "復原結束");
      EXPECT_EQ(host.reports[0].icon, IconKind::Warning);
    } else {
      EXPECT_TRUE(host.reports.empty());
    }
    EXPECT_EQ(host.progress.empty(), !c.stored);
  }
}

// The join's own form: the CRC kept while writing counts only while the path still names the file
// written, with its length.
TEST(VerifyRestoredFile, WrittenFileIsNotReadBack) {
  TempDir tmp;
  const std::string data = "restored data";
  WriteFile(tmp / "out", data);
  WrittenFile written;
  written.id = FileIdOfPath(tmp / "out");
  written.length = static_cast<int64_t>(data.size());
  written.crc = Crc16(data.data(), data.size());
  const SourceCrc stored = written.crc;
  auto verify = [&](const WrittenFile& w) {
    ScriptedHost host;
    std::string outcome;
    return VerifyRestoredFile(stored, tmp / "out", w, host, outcome);
  };
  EXPECT_EQ(verify(written), VerifyResult::Verified);
  WrittenFile longer = written;
  longer.length += 1;
  EXPECT_EQ(verify(longer), VerifyResult::Mismatch);
  WriteFile(tmp / "other", data);
  std::rename((tmp / "other").c_str(), (tmp / "out").c_str());  // same bytes, another file
  EXPECT_EQ(verify(written), VerifyResult::Mismatch);
  std::remove((tmp / "out").c_str());
  EXPECT_EQ(verify(written), VerifyResult::Mismatch);
  WrittenFile empty;
  empty.length = 0;
  WriteFile(tmp / "out", "");
  empty.id = FileIdOfPath(tmp / "out");
  ScriptedHost host;
  std::string outcome;
  EXPECT_EQ(VerifyRestoredFile(0xFFFF, tmp / "out", empty, host, outcome), VerifyResult::Mismatch);
}

}  // namespace
}  // namespace plova
