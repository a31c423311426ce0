#pragma once
// --json: one document on stdout for a script, in place of the texts people read:
//   {"version": 1, "command": "check", "results": [RESULT, ...]}
// with one RESULT object per operand: "path", "exit" (the status that operand alone gives),
// "reports" (the job's reports as {"caption", "text", "kind"}, kind "information", "warning" or
// "error") and the command's own fields. Texts are UTF-8, stored names as they are shown (a Big5
// name decoded). The version grows only when a field changes its meaning or goes away.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plova {
struct JoinOutputs;
struct PieceTable;
}  // namespace plova

namespace plova::cli {

inline constexpr int JsonVersion = 1;

// text as a JSON string: quote, backslash and control characters escaped; a text that is not
// UTF-8 decoded as a stored text is (DisplayText).
std::string JsonString(std::string_view text);

// One JSON object, its members in the order added.
class JsonObject {
 public:
  JsonObject& AddText(std::string_view key, std::string_view text);
  JsonObject& AddNumber(std::string_view key, int64_t number);
  JsonObject& AddBool(std::string_view key, bool value);
  JsonObject& AddNull(std::string_view key);
  // json: a value made here (an object's Text, a JsonArray).
  JsonObject& AddJson(std::string_view key, std::string_view json);
  // The members of other, after this object's.
  JsonObject& Append(const JsonObject& other);
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  std::string members_;
};

// items (JSON values) as an array.
std::string JsonArray(const std::vector<std::string>& items);

// The fields of check and join: "pieces" ([{"name", "mark": "good"|"size"|"crc"|"other"}], the
// report's piece lines in order), the last check's "counts" ({"good", "size", "crc", "other"}, or
// null when no check reached its summary), and for a join "joined" and "verify" ("verified",
// "not-checked", "mismatch" or null when it did not get that far).
void AddJoinFields(JsonObject& fields, const std::vector<std::string>& reportLines, const JoinOutputs& out,
                   bool join);

// The fields of split: "index", and "pieces" ([{"path", "size"}], each piece put in place).
void AddSplitFields(JsonObject& fields, const std::string& indexPath, const PieceTable& planned,
                    const std::vector<std::string>& piecePaths);

}  // namespace plova::cli
