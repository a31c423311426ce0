#pragma once
// Stored texts are bytes: UTF-8 when written here, Big5 (code page 950) when a set was made on
// Windows. These helpers tell the two apart and convert between them.
#include <cstdint>
#include <string>
#include <string_view>

namespace plova {

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF). The empty text is valid.
bool IsValidUtf8(const std::string& text);

// The text to show for stored bytes: valid UTF-8 as it is (a byte kept by StoredName shown as
// U+FFFD), anything else decoded from CP950.
std::string DisplayText(const std::string& stored);

// A file name as an index stores it. A UTF-8 name is stored as it is. A name with bytes that are
// not UTF-8 (a Linux name in Latin-1, say) has each such byte b stored as the character U+EF00 + b
// (U+EF80..U+EFFF, private use): the stored text stays UTF-8, so no reader takes it for the Big5
// of a set made on Windows, and NativeName gives the bytes back. A name that holds characters of
// that range itself has their bytes stored the same way.
std::string StoredName(const std::string& native);

// The file name a stored text stands for here: UTF-8 with the bytes StoredName kept turned back
// into bytes; any other text (Big5, from Windows) decoded from CP950.
std::string NativeName(const std::string& stored);

// The text to show on one line of a terminal, a report or a window for stored bytes or a name
// found on disk: DisplayText, with every control character (C0, DEL and C1, which could move a
// terminal's cursor, restyle it or break a report line) shown as "?". Every place that shows a
// name or comment from an index, a plugin or a folder listing goes through this.
std::string ShownText(const std::string& stored);

// text with every control character (C0, DEL, and C1 written as UTF-8) shown as "?", except the
// ones in kept. The text is not decoded, so a message that mixes fixed UTF-8 with a path's raw
// bytes keeps both: this is for texts made here that may embed a name, ShownText for stored ones.
std::string MaskControls(const std::string& text, std::string_view kept = {});

// What a message box or a console report keeps of the controls in its text: its own line breaks
// and tabs.
inline constexpr std::string_view MessageLayout = "\n\t";

// CP950 bytes decoded to UTF-8. Every byte that does not start a valid character becomes U+FFFD
// and decoding goes on with the next byte.
std::string Big5ToUtf8(const std::string& big5);

// UTF-8 encoded as CP950. A character that CP950 cannot hold, and every byte of malformed UTF-8,
// becomes "?" (as the Windows conversion does with its default character).
std::string Utf8ToBig5(const std::string& utf8);

// value in decimal with a comma between groups of three digits: -1234567 gives "-1,234,567".
std::string WithThousands(int64_t value);

}  // namespace plova
