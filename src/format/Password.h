#pragma once
// The password of a set is never stored: the index keeps the CRC and MD5 digest of its bytes, and
// PasswordKey, derived from the same bytes, seeds the set's scramble stream.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace plova {

// A text beginning with "%" is read as hex bytes: after the "%", each pair of hex digits makes one
// byte, a final lone digit a byte of its value, and the first non-hex character ends the text (the
// byte being built then, already shifted, is still kept). Any other text is returned unchanged.
std::string DecodeHexPassword(const std::string& text);

// The password bytes of a decoded text: up to its first zero byte.
std::string PasswordBytes(const std::string& decoded);

// Whether text matches the unmasked password of a legacy record: the password bytes of both
// (PasswordBytes) are equal.
bool LegacyPasswordMatches(const std::string& text, const std::string& unmasked);

// True when the text decodes to something (so a split would announce a password record) whose
// password bytes are empty, as "%00" or "%": such a password protects nothing and any empty
// answer matches it, so a split should refuse it.
bool PasswordDecodesEmpty(const std::string& text);

// PasswordKey of the password bytes with CRC crc: crc when not keyed; when keyed, crc plus the
// running fold v = crc, v ^= each byte sign-extended to 16 bits (0x80..0xFF act as 0xFF80..0xFFFF),
// summed mod 65536.
uint16_t FoldPasswordKey(uint16_t crc, const std::string& bytes, bool keyed);

// Writes the digest record for password1Text (raw, before decoding) at the current position:
// the 2-byte CRC of the password bytes (little-endian) and their 16-byte MD5. passwordKey is set to
// 0 first, to the CRC once it is written, and to the keyed fold when keyed.
// Done also when the decoded text is empty (nothing is written). Password bytes that are empty
// (see PasswordDecodesEmpty) give a record over zero bytes, which VerifyPasswordDigest accepts for
// any empty answer.
enum class PasswordRecordWrite { Done, NoMemory, CrcNotWritten, DigestNotWritten };
PasswordRecordWrite WritePasswordRecord(std::FILE* index, const std::string& password1Text, bool keyed,
                                        uint16_t& passwordKey);

// Checks the decoded text of the password typed for a join against a digest record.
// CrcDiffers when the CRC of its bytes differs from storedCrc (passwordKey unchanged); otherwise
// passwordKey is set as WritePasswordRecord did, and the MD5 decides.
enum class PasswordMatch { Match, CrcDiffers, DigestDiffers };
PasswordMatch VerifyPasswordDigest(const std::string& decodedText, const std::array<uint8_t, 16>& digest,
                                   bool keyed, uint16_t storedCrc, uint16_t& passwordKey);

}  // namespace plova
