/*
 * Builds the JSON text of a command's result by string concatenation, with no tree in between.
 * JsonObject collects its members as one comma-separated string: the typed adders go through
 * AddJson, which escapes the key and takes the value as it is. JsonArray likewise joins values
 * that must already be finished JSON. AddJoinFields and AddSplitFields use both to turn a job's
 * outputs into fields on the caller's object, in a fixed order.
 */
#include "cli/JsonOutput.h"

#include <cstdio>

#include "format/Kpx.h"
#include "join/JoinTypes.h"
#include "platform/TextCodec.h"

namespace plova::cli {

std::string JsonString(std::string_view text) {
  // A path typed in another encoding is shown as a stored text would be.
  const std::string valid = IsValidUtf8(std::string(text)) ? std::string(text) : DisplayText(std::string(text));
  std::string json = "\"";
  for (const char c : valid) {
    // Where char is signed, a UTF-8 byte such as 0xE5 is negative and would pass for a control
    // character below 0x20; the cast keeps such bytes out of that test.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      json += buf;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

JsonObject& JsonObject::AddJson(std::string_view key, std::string_view json) {
  if (!members_.empty()) members_ += ", ";
  members_.append(JsonString(key)).append(": ").append(json);
  return *this;
}

JsonObject& JsonObject::AddText(std::string_view key, std::string_view text) { return AddJson(key, JsonString(text)); }

JsonObject& JsonObject::AddNumber(std::string_view key, int64_t number) {
  return AddJson(key, std::to_string(number));
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) { return AddJson(key, value ? "true" : "false"); }

JsonObject& JsonObject::AddNull(std::string_view key) { return AddJson(key, "null"); }

JsonObject& JsonObject::Append(const JsonObject& other) {
  // A separator is needed only between two non-empty member lists; an empty object on either side
  // would otherwise leave a stray comma.
  if (!members_.empty() && !other.members_.empty()) members_ += ", ";
  members_ += other.members_;
  return *this;
}

// Items go in unescaped, so a plain text must pass through JsonString first. No items gives "[]".
std::string JsonArray(const std::vector<std::string>& items) {
  std::string json = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) json += ", ";
    json += items[i];
  }
  return json + "]";
}

namespace {

// The report's marks, with their names in the document.
constexpr struct {
  const char* mark;
  const char* name;
} MarkNames[] = {{MarkNormal, "good"}, {MarkProblem, "size"}, {MarkCrc, "crc"}, {MarkOther, "other"}};

}  // namespace

void AddJoinFields(JsonObject& fields, const std::vector<std::string>& reportLines, const JoinOutputs& out,
                   bool join) {
  std::vector<std::string> pieces;
  for (const std::string& line : reportLines) {
    if (line.starts_with("=")) break;  // the summary under its rule
    for (const auto& m : MarkNames) {
      // The text after the mark becomes the name. A line that starts with none of the marks gives
      // no entry.
      if (line.starts_with(m.mark)) {
        pieces.push_back(JsonObject()
                             .AddText("name", std::string_view(line).substr(std::string_view(m.mark).size()))
                             .AddText("mark", m.name)
                             .Text());
      }
    }
  }
  fields.AddJson("pieces", JsonArray(pieces));
  if (out.checkRuns > 0) {
    fields.AddJson("counts", JsonObject()
                                 .AddNumber("good", out.checkNormal)
                                 .AddNumber("size", out.checkProblem)
                                 .AddNumber("crc", out.checkCrc)
                                 .AddNumber("other", out.checkOther)
                                 .Text());
  } else {
    fields.AddNull("counts");
  }
  // The report's last line, which the document stands in for.
  if (!out.digestProblem.empty()) fields.AddText("sha256ListProblem", out.digestProblem);
  // A check that did not go on to a join gets neither "joined" nor "verify"; a join gets "joined"
  // even when it is false.
  if (!join && !out.joinRan) return;
  fields.AddBool("joined", out.joinRan);
  if (!out.verifyResult) {
    fields.AddNull("verify");
    return;
  }
  switch (*out.verifyResult) {
    case VerifyResult::Verified:
      fields.AddText("verify", "verified");
      break;
    case VerifyResult::NotChecked:
      fields.AddText("verify", "not-checked");
      break;
    case VerifyResult::Mismatch:
      fields.AddText("verify", "mismatch");
      break;
  }
}

void AddSplitFields(JsonObject& fields, const std::string& indexPath, const PieceTable& planned,
                    const std::vector<std::string>& piecePaths) {
  fields.AddText("index", DisplayText(indexPath));
  std::vector<std::string> pieces;
  // Path i and table entry i describe the same piece, so the order of both lists matters. The
  // shorter list ends the loop, and the sizes are the planned ones.
  for (size_t i = 0; i < piecePaths.size() && i < planned.entries.size(); ++i) {
    pieces.push_back(
        JsonObject().AddText("path", DisplayText(piecePaths[i])).AddNumber("size", planned.entries[i].dataSize).Text());
  }
  fields.AddJson("pieces", JsonArray(pieces));
}

}  // namespace plova::cli
