#include "format/Password.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "format/Crc16.h"
#include "format/HexDigit.h"
#include "format/Md5.h"
#include "format/LittleEndian.h"
#include "platform/FailureCause.h"

namespace plova {
namespace {

// A stdio stream may keep a failed write in its buffer and still count it as written, so each part
// of the record is flushed to learn whether it reached the file; a failure notes its reason for
// the job's report.
bool WriteAll(std::FILE* f, const void* p, size_t n) {
  if (std::fwrite(p, 1, n, f) == n && std::fflush(f) == 0) return true;
  NoteFailureCause(errno);
  return false;
}

}  // namespace

std::string DecodeHexPassword(const std::string& text) {
  if (text.empty() || text[0] != '%') return text;
  std::string out;
  uint8_t v = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    // Odd positions after the first start a new byte; the others shift in the next digit.
    if (i > 1 && (i & 1)) {
      out.push_back(static_cast<char>(v));
      v = 0;
    } else {
      v = static_cast<uint8_t>(v << 4);
    }
    const std::optional<uint8_t> digit = HexDigitValue(text[i]);
    if (!digit) break;
    v = static_cast<uint8_t>(v + *digit);
  }
  out.push_back(static_cast<char>(v));
  return out;
}

std::string PasswordBytes(const std::string& decoded) {
  return decoded.substr(0, std::strlen(decoded.c_str()));
}

bool LegacyPasswordMatches(const std::string& text, const std::string& unmasked) {
  return PasswordBytes(text) == PasswordBytes(unmasked);
}

bool PasswordDecodesEmpty(const std::string& text) {
  const std::string decoded = DecodeHexPassword(text);
  return !decoded.empty() && PasswordBytes(decoded).empty();
}

uint16_t FoldPasswordKey(uint16_t crc, const std::string& bytes, bool keyed) {
  uint16_t key = crc;
  if (!keyed) return key;
  uint16_t v = crc;
  for (char c : bytes) {
    // The cast to int8_t comes first because plain char is unsigned on some platforms, which would
    // change the key. With crc 0x0010 and bytes 01 02, v becomes 0x11 then 0x13, and key 0x21 then
    // 0x34.
    v ^= static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(c)));
    key = static_cast<uint16_t>(key + v);
  }
  return key;
}

PasswordRecordWrite WritePasswordRecord(std::FILE* index, const std::string& password1Text, bool keyed,
                                        uint16_t& passwordKey) {
  passwordKey = 0;
  std::string bytes;
  try {
    const std::string decoded = DecodeHexPassword(password1Text);
    if (decoded.empty()) return PasswordRecordWrite::Done;
    bytes = PasswordBytes(decoded);
  } catch (const std::bad_alloc&) {
    return PasswordRecordWrite::NoMemory;
  }
  const uint16_t crc = Crc16(bytes.data(), bytes.size());
  uint8_t crcBytes[2];
  StoreLe(crcBytes, crc);
  if (!WriteAll(index, crcBytes, 2)) return PasswordRecordWrite::CrcNotWritten;
  passwordKey = crc;
  const Md5Bytes digest = Md5Digest(static_cast<int64_t>(bytes.size()), bytes.data());
  if (!WriteAll(index, digest.data(), digest.size())) return PasswordRecordWrite::DigestNotWritten;
  passwordKey = FoldPasswordKey(crc, bytes, keyed);
  return PasswordRecordWrite::Done;
}

PasswordMatch VerifyPasswordDigest(const std::string& decodedText, const std::array<uint8_t, 16>& digest,
                                   bool keyed, uint16_t storedCrc, uint16_t& passwordKey) {
  const std::string bytes = PasswordBytes(decodedText);
  const uint16_t crc = Crc16(bytes.data(), bytes.size());
  if (crc != storedCrc) return PasswordMatch::CrcDiffers;
  passwordKey = FoldPasswordKey(crc, bytes, keyed);
  return Md5Digest(static_cast<int64_t>(bytes.size()), bytes.data()) == digest ? PasswordMatch::Match
                                                                                : PasswordMatch::DigestDiffers;
}

}  // namespace plova
