#pragma once
// The two checks that guard a join: the password of a protected set before any piece is read,
// and the restored file as a whole against the index's SourceCrc afterwards.
#include <cstdint>
#include <optional>
#include <string>

#include "format/Crc16.h"
#include "format/Kpx.h"
#include "join/PieceFiles.h"
#include "platform/Catalogue.h"

namespace plova {

class JobHost;

inline constexpr char PasswordCaption[] = N_("密碼輸入");
inline constexpr char PromptNoPassword[] = N_("要輸入密碼喔");
inline constexpr char PromptWrongPassword[] = N_("密碼錯誤 請再一次輸入 加油～");
inline constexpr char OutcomeVerified[] = N_("復原正常完成");
inline constexpr char OutcomeNotVerified[] = N_("標準復原結合 (CRC未檢查)");

// The text the user typed into the password box, when the box was used and accepted. It serves
// this run only: it never replaces the request's password nor goes into its history.
struct PasswordEntry {
  bool fromBox = false;
  std::string text;
};

// How a join's password check ended. Either refusal has been reported with the job's caption
// and the error icon: "密碼錯誤" when WrongAgain, "要輸入密碼喔" when BoxCancelled.
enum class PasswordCheck {
  Accepted,      // from the request, or from the box (entry.fromBox)
  WrongAgain,    // the box's answer was wrong too
  BoxCancelled,  // the box was cancelled
};

// Checks typedPassword (decoded by DecodeHexPassword) against the unmasked password of a legacy
// record, both compared up to their first zero byte. When typedPassword is empty or wrong the user
// gets one more try through the password box (caption "密碼輸入", prompt "要輸入密碼喔" or
// "密碼錯誤 請再一次輸入 加油～", pre-filled with the decoded text).
PasswordCheck CheckLegacyPassword(const std::string& storedPassword, const std::string& caption,
                                  const std::string& typedPassword, JobHost& host, PasswordEntry& entry);

// The same steps against a digest record, compared by VerifyPasswordDigest. On acceptance
// passwordKey holds the key derived from the accepted password.
PasswordCheck CheckDigestPassword(const std::string& caption, const DigestRecord& record, bool keyed,
                                  const std::string& typedPassword, JobHost& host, uint16_t& passwordKey,
                                  PasswordEntry& entry);

// Checks the restored file at path against stored (the SourceCrc, or none when no check is to be
// made). NotChecked without one (joinOutcome = "標準復原結合 (CRC未檢查)"); Verified when the
// file's Crc16 equals stored (joinOutcome = "復原正常完成"); Mismatch otherwise, also for a file
// that cannot be read or is empty, after reporting "雖然復原結合出來但是CRC不符合" ("復原結束",
// warning) with joinOutcome unchanged.
VerifyResult VerifyRestoredFile(std::optional<SourceCrc> stored, const std::string& path, JobHost& host,
                                std::string& joinOutcome);

// What a join knows of the file it has just written: which file it is, how long, and the Crc16 of
// every byte it handed to the writes (each write checked in full).
struct WrittenFile {
  FileId id;
  int64_t length = 0;
  uint16_t crc = Crc16Init;
};

// VerifyRestoredFile for the file a join has just written, without reading it back: the file's
// Crc16 is the one kept while writing, as long as path still names that file with that length. A
// file moved away, replaced, cut or grown since, and an empty one, is a mismatch. Results and
// reports as above.
VerifyResult VerifyRestoredFile(std::optional<SourceCrc> stored, const std::string& path,
                                const WrittenFile& written, JobHost& host, std::string& joinOutcome);

}  // namespace plova
