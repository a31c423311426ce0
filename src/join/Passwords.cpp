#include "join/Passwords.h"

#include <sys/stat.h>

#include <functional>

#include "format/Crc16.h"
#include "format/Password.h"
#include "job/JobHost.h"
#include "join/PieceFiles.h"
#include "platform/Catalogue.h"

namespace plova {

namespace {

// The steps both password checks share; matches(decoded) is the comparison.
PasswordCheck CheckPassword(const std::string& caption, const std::string& typedPassword, JobHost& host,
                   PasswordEntry& entry, const std::function<bool(const std::string&)>& matches) {
  entry = PasswordEntry{};
  const std::string typed = DecodeHexPassword(typedPassword);
  const char* prompt = PromptNoPassword;
  // Texts count up to their first zero byte: "%00" is no password at all.
  if (!PasswordBytes(typed).empty()) {
    if (matches(typed)) return PasswordCheck::Accepted;
    prompt = PromptWrongPassword;
  }
  std::string text = typed;
  if (!host.AskPassword(Tr(PasswordCaption), Tr(prompt), text)) {
    host.ReportResult(Tr(PromptNoPassword), caption, IconKind::Error);
    return PasswordCheck::BoxCancelled;
  }
  if (!matches(DecodeHexPassword(text))) {
    host.ReportResult(Tr("密碼錯誤"), caption, IconKind::Error);
    return PasswordCheck::WrongAgain;
  }
  entry.fromBox = true;
  entry.text = text;
  return PasswordCheck::Accepted;
}

}  // namespace

PasswordCheck CheckLegacyPassword(const std::string& storedPassword, const std::string& caption,
                                  const std::string& typedPassword, JobHost& host, PasswordEntry& entry) {
  return CheckPassword(caption, typedPassword, host, entry, [&storedPassword](const std::string& decoded) {
    return LegacyPasswordMatches(decoded, storedPassword);
  });
}

PasswordCheck CheckDigestPassword(const std::string& caption, const DigestRecord& record, bool keyed,
                                  const std::string& typedPassword, JobHost& host, uint16_t& passwordKey,
                                  PasswordEntry& entry) {
  return CheckPassword(caption, typedPassword, host, entry, [&](const std::string& decoded) {
    return VerifyPasswordDigest(decoded, record.passwordDigest, keyed, record.passwordCrc, passwordKey) == PasswordMatch::Match;
  });
}

namespace {

// The comparison both forms share, with the file's value found by fileCrc.
VerifyResult CompareRestored(std::optional<SourceCrc> stored, JobHost& host, std::string& joinOutcome,
                             const std::function<FileCrc()>& fileCrc) {
  if (!stored) {
    joinOutcome = Tr(OutcomeNotVerified);
    return VerifyResult::NotChecked;
  }
  host.ShowProgress(Tr("CRC檢查中…"));
  const uint16_t expected = *stored;
  const FileCrc file = fileCrc();
  // A file that cannot be read, or an empty one, must never pass for the stored value.
  const uint16_t computed = file.state == FileCrcState::Read ? file.crc : static_cast<uint16_t>(~expected);
  if (computed == expected) {
    joinOutcome = Tr(OutcomeVerified);
    return VerifyResult::Verified;
  }
  host.ReportResult(Tr("雖然復原結合出來但是CRC不符合"), Tr("復原結束"), IconKind::Warning);
  return VerifyResult::Mismatch;
}

}  // namespace

VerifyResult VerifyRestoredFile(std::optional<SourceCrc> stored, const std::string& path, JobHost& host,
                                std::string& joinOutcome) {
  return CompareRestored(stored, host, joinOutcome, [&] { return Crc16OfFile(path); });
}

VerifyResult VerifyRestoredFile(std::optional<SourceCrc> stored, const std::string& path,
                                const WrittenFile& written, JobHost& host, std::string& joinOutcome) {
  return CompareRestored(stored, host, joinOutcome, [&]() -> FileCrc {
    struct stat st;
    const bool same = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                      FileIdOfPath(path) == written.id && st.st_size == written.length;
    if (!same) return {};
    if (written.length <= 0) return {FileCrcState::Empty};
    return {FileCrcState::Read, written.length, written.crc};
  });
}

}  // namespace plova
