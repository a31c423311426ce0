#include "platform/TextCodec.h"

#include <iconv.h>

#include <cerrno>

namespace plova {

namespace {

// Length of the well-formed UTF-8 sequence at p (n bytes left), or 0 when there is none.
size_t Utf8SequenceLength(const unsigned char* p, size_t n) {
  // Reads p[0] unasked, so n must be at least 1.
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only begin overlong forms, so they fall through to the refusal.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first so that p[1] is not read past the end. E0 80 80 fails here, as 80
  // is below A0.
  if (n < len || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return len;
}

// One conversion descriptor per thread and direction; opening one loads a gconv module.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts in; at an unconvertible spot appends replacement and skips skip(p, n) bytes.
  template <typename Skip>
  std::string Run(const std::string& in, const std::string& replacement, Skip skip) {
    std::string out;
    // A two-byte Big5 character usually becomes three bytes of UTF-8, hence half as much again.
    out.reserve(in.size() + in.size() / 2 + 16);
    // The descriptor serves many calls; this puts it back into its initial state.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buf[8192];
    while (inLeft > 0) {
      char* outp = buf;
      size_t outLeft = sizeof buf;
      size_t r = iconv(cd_, &inp, &inLeft, &outp, &outLeft);
      out.append(buf, static_cast<size_t>(outp - buf));
      // E2BIG only means that buf is full: it has been appended, and the loop goes on with the
      // rest.
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {  // EILSEQ or EINVAL (cut short)
        out += replacement;
        // skip must return between 1 and inLeft: 0 could repeat the same spot forever, and more
        // would wrap inLeft.
        size_t n = skip(reinterpret_cast<const unsigned char*>(inp), inLeft);
        inp += n;
        inLeft -= n;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// StoredName's characters: byte b (0x80..0xFF) as U+EF00 + b, three bytes EE BE|BF xx.
bool IsByteCharacter(const unsigned char* p, size_t n) {
  return n >= 3 && p[0] == 0xEE && (p[1] == 0xBE || p[1] == 0xBF) && (p[2] & 0xC0) == 0x80;
}

unsigned char ByteOfCharacter(const unsigned char* p) {
  return static_cast<unsigned char>(0x80 + ((p[1] & 1) << 6) + (p[2] & 0x3F));
}

void AppendByteCharacter(std::string& out, unsigned char b) {
  const unsigned cp = 0xEF00u + b;
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The text with every byte character of valid UTF-8 replaced: by its byte, or by `shown`.
std::string ReplaceByteCharacters(const std::string& text, const char* shown) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    if (IsByteCharacter(p + i, text.size() - i)) {
      if (shown) {
        out += shown;
      } else {
        out += static_cast<char>(ByteOfCharacter(p + i));
      }
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool HasByteCharacter(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsByteCharacter(p + i, text.size() - i)) return true;
  }
  return false;
}

size_t SkipOneByte(const unsigned char*, size_t) { return 1; }

// Skips a whole character, so that a four-byte emoji gives one "?" instead of four; a malformed
// byte is skipped alone.
size_t SkipUtf8Character(const unsigned char* p, size_t n) {
  size_t len = Utf8SequenceLength(p, n);
  return len == 0 ? 1 : len;
}

}  // namespace

bool IsValidUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string DisplayText(const std::string& stored) {
  if (!IsValidUtf8(stored)) return Big5ToUtf8(stored);
  return HasByteCharacter(stored) ? ReplaceByteCharacters(stored, "\xEF\xBF\xBD") : stored;
}

std::string StoredName(const std::string& native) {
  if (IsValidUtf8(native) && !HasByteCharacter(native)) return native;
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(native.data());
  const size_t n = native.size();
  for (size_t i = 0; i < n;) {
    const size_t len = Utf8SequenceLength(p + i, n - i);
    if (len == 0 || (len == 3 && IsByteCharacter(p + i, n - i))) {
      // A byte outside UTF-8, or one of a character of the range: each byte of it kept.
      const size_t bytes = len == 0 ? 1 : len;
      for (size_t k = 0; k < bytes; ++k) AppendByteCharacter(out, p[i + k]);
      i += bytes;
    } else {
      out.append(native, i, len);
      i += len;
    }
  }
  return out;
}

std::string NativeName(const std::string& stored) {
  if (!IsValidUtf8(stored)) return Big5ToUtf8(stored);
  return HasByteCharacter(stored) ? ReplaceByteCharacters(stored, nullptr) : stored;
}

std::string ShownText(const std::string& stored) { return MaskControls(DisplayText(stored)); }

// Expects UTF-8, where C2 is always a lead byte, so the pair test cannot hit the middle of a
// character. kept spares only one-byte controls, such as a line break; a C1 control becomes a
// single "?".
std::string MaskControls(const std::string& text, std::string_view kept) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 || c == 0x7F) && kept.find(text[i]) == std::string_view::npos) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';  // a C1 control, U+0080..U+009F
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Big5ToUtf8(const std::string& big5) {
  static const std::string kReplacement = "\xEF\xBF\xBD";
  // A descriptor carries conversion state, so threads must not share one; keeping it avoids
  // reopening it for each call.
  thread_local Converter conv("UTF-8", "CP950");
  if (!conv.ok()) {  // no CP950 module: keep ASCII, mark the rest
    std::string out;
    for (unsigned char c : big5) out += c < 0x80 ? std::string(1, static_cast<char>(c)) : kReplacement;
    return out;
  }
  return conv.Run(big5, kReplacement, SkipOneByte);
}

std::string Utf8ToBig5(const std::string& utf8) {
  thread_local Converter conv("CP950", "UTF-8");
  if (!conv.ok()) {
    std::string out;
    for (unsigned char c : utf8) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  return conv.Run(utf8, "?", SkipUtf8Character);
}

std::string WithThousands(int64_t value) {
  // Work on the magnitude as unsigned so INT64_MIN has one too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (value < 0) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: with 1234567 at i = 1 (6 left)
    // and i = 4 (3 left), giving 1,234,567. The test i > 0 keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace plova
