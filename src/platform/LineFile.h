#pragma once
// Text files of one entry per line, such as the history lists.
#include <string>
#include <vector>

namespace plova {

// text cut into lines at CR, LF or CR LF. Every line is an entry, empty ones too; a last line
// without a terminator counts, the empty rest after the last terminator does not.
std::vector<std::string> SplitLines(const std::string& text);

// SplitLines of the file at path; empty when it is missing or unreadable.
std::vector<std::string> ReadLines(const std::string& path);

// Writes lines, each ended with CR LF, through a temporary file renamed into place. A line break
// inside an entry becomes a space, so one entry stays one line. False when the file cannot be
// written; the old file is then unchanged.
bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines);

}  // namespace plova
