// Reads arbitrary bytes as a saved check report and, after the first zero byte, as a list of
// download addresses. The report's lines hold no line break, its bad pieces are pieces of its
// lines, and the output list has one line per bad piece: "NotFound : " and the name, or a line of
// the address list whose last part is that name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "join/UrlExtraction.h"

namespace {

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string report = input.substr(0, zero);
  const std::string urls = zero == std::string::npos ? std::string() : input.substr(zero + 1);
  const std::string path = fuzz::FreshFolder("report") + "/saved.LOG";
  fuzz::WriteBytes(path, report.data(), report.size());

  std::vector<std::string> lines;
  if (!ReadSavedReport(path, lines)) std::abort();
  for (const std::string& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  const ReportBadPieces bad = BadPiecesOfReport(lines);
  for (const std::string& name : bad.names) {
    bool found = false;
    for (const std::string& line : lines) found = found || (IsBadPieceLine(line) && PieceNameOfLine(line) == name);
    if (!found) std::abort();
  }
  const std::vector<std::string> out = UrlListFor(bad.names, urls);
  if (out.size() != bad.names.size()) std::abort();
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string& name = bad.names[i];
    if (out[i] == "NotFound : " + name) continue;
    const size_t slash = out[i].rfind('/');
    if (slash == std::string::npos || out[i].find_first_of("\r\n") != std::string::npos ||
        urls.find(out[i]) == std::string::npos || !SameIgnoringAsciiCase(out[i].substr(slash + 1), name)) {
      std::abort();
    }
  }
  // Saved again and read back, the report is the same.
  if (!SaveReport(path, lines)) std::abort();
  std::vector<std::string> again;
  if (!ReadSavedReport(path, again) || again != lines) std::abort();
  return 0;
}
