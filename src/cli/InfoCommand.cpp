// plova-cli info PATH: what an index holds, as the window's information grid shows it, then the
// set's flags and one line per piece. PATH may also be a last piece that carries the index.
#include <cstdio>
#include <string>

#include "cli/Command.h"
#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "inspect/IndexInspection.h"
#include "job/HeldReports.h"
#include "platform/TextCodec.h"
#include "platform/Catalogue.h"

namespace plova::cli {

namespace {

// Shows one inspected index either as translated text lines or as JSON fields. RunInfo inspects
// the operand once and holds its reports back; then AddInfoFields fills the --json object, or the
// Print functions write grid, flags, embedded index and pieces in that order. Both paths share the
// fixed English names for set kind, password form and scramble, which JSON takes as they are and
// the text path translates through NameText. The exit status follows info.ok, not whether anything
// was shown, so what was read before a fault can be printed by a command that still fails.
std::string Hex4(unsigned value) {
  char buf[8];
  // The mask limits the result to four digits, so 0x12345 prints as 2345 and fits buf with its
  // terminator.
  std::snprintf(buf, sizeof buf, "%04X", value & 0xFFFF);
  return buf;
}

// The strings are also --json values and the keys of NameText's table: rewording one changes the
// JSON output and, unless the table follows, leaves the text output in English.
const char* SetKindName(int kind) {
  switch (kind) {
    case PlainSet:
      return "plain";
    case DisguisedSet:
      return "disguised";
    // The large form, with 64-bit sizes, of sources of 2 GiB and more.
    case LargePlainSet:
      return "plain, large set";
    case LargeDisguisedSet:
      return "disguised, large set";
    default:
      return "unsupported, listed as plain";
  }
}

const char* PasswordFormName(PasswordRecordKind kind) {
  switch (kind) {
    case PasswordRecordKind::Legacy:
      return "legacy record";
    case PasswordRecordKind::Digest:
      return "digest record";
    // With no default label, a compiler that checks enum switches can point out a new kind. A
    // value outside the enumerators also ends at "no record".
    case PasswordRecordKind::None:
      break;
  }
  return "no record";
}

const char* ScrambleName(int scramble) {
  switch (scramble) {
    case 0:
      return "none";
    case 1:
      return "fixed key A";
    case 2:
      return "fixed key B";
    case 3:
      return "random stream";
    default:
      return "unsupported";
  }
}

// What the names above (which --json prints as they are) read as in the user's language.
std::string NameText(const char* name) {
  // N_ only marks the texts for the catalogue; the translation is made by Tr at each call, so the
  // static table holds untranslated strings.
  static const std::pair<const char*, const char*> kTexts[] = {
      {"plain", N_("一般")},
      {"disguised", N_("偽裝")},
      {"plain, large set", N_("一般，大型分割")},
      {"disguised, large set", N_("偽裝，大型分割")},
      {"unsupported, listed as plain", N_("不支援，以一般分割列出")},
      {"legacy record", N_("舊式記錄")},
      {"digest record", N_("摘要記錄")},
      {"no record", N_("沒有記錄")},
      {"none", N_("沒有")},
      {"fixed key A", N_("固定金鑰 A")},
      {"fixed key B", N_("固定金鑰 B")},
      {"random stream", N_("隨機串流")},
      {"unsupported", N_("不支援")},
  };
  for (const auto& [english, text] : kTexts) {
    // Compared as string_view, by content: comparing the two char pointers would depend on where
    // the literals are stored.
    if (std::string_view(name) == english) return Tr(text);
  }
  // A name without a table entry is shown in English rather than dropped.
  return name;
}

void PrintGrid(std::FILE* out, const InspectionResult& shown) {
  // Labels and values are matched by row number alone, so both must keep the same order and have
  // at least InfoGridRows entries.
  for (int row = 0; row < InfoGridRows; ++row) {
    std::fprintf(out, "%s: %s\n", InfoGridLabels()[row].c_str(), ShownText(shown.values[row]).c_str());
  }
}

void PrintFlags(std::FILE* out, const InspectionResult& shown) {
  const KpxHeader& h = shown.header;
  char flags[8];
  std::snprintf(flags, sizeof flags, "%04X", static_cast<unsigned>(h.flags));
  std::fputs(Tr("旗標：0x%1\n", flags).c_str(), out);
  // The raw number stands beside the name because several unknown kinds share one "unsupported"
  // text.
  std::fputs(Tr("分割種類：%1（%2）\n", h.setKind(), NameText(SetKindName(h.setKind()))).c_str(), out);
  std::fputs((h.keyed() ? Tr("金鑰：是\n") : Tr("金鑰：否\n")).c_str(), out);
  const std::string passwordForm = NameText(PasswordFormName(h.passwordRecordKind()));
  std::fputs(Tr("密碼形式：%1（%2）\n", h.passwordForm(), passwordForm).c_str(), out);
  std::fputs(Tr("資料加工：%1（%2）\n", h.scramble, NameText(ScrambleName(h.scramble))).c_str(), out);
  // Whatever its bytes: the name is shown, never used as a path here.
  if (shown.pluginNameRead) std::fputs(Tr("外掛：%1\n", ShownText(shown.pluginName)).c_str(), out);
}

void PrintEmbedded(std::FILE* out, const EmbeddedState& embedded) {
  if (!embedded.present()) return;
  std::fputs(Tr("埋入的KPX檔案：分割檔案最後的 %1 Byte\n", WithThousands(embedded.EmbeddedExtra)).c_str(), out);
}

void PrintPieces(std::FILE* out, const InspectionResult& shown, const KpxIndex& index) {
  const bool disguised = shown.header.disguised();
  for (size_t i = 0; i < shown.pieces.size(); ++i) {
    const InspectedPiece& r = shown.pieces[i];
    // Fields are separated by tabs and pieces numbered from 1. The line is left open, since a
    // disguised set adds two more fields before the line feed.
    std::fprintf(out, "%zu\t%s\t%s Byte\tCRC %s", i + 1, ShownText(r.pieceName).c_str(),
                 WithThousands(r.dataSize).c_str(), Hex4(r.dataCrc).c_str());
    if (disguised) {
      std::fputs(Tr("\t偽裝頭端 %1\t%2 Byte", r.headerIndex, WithThousands(r.headerSize)).c_str(), out);
    }
    std::fputc('\n', out);
  }
  if (index.sourceCrc) {
    std::fputs(Tr("原始檔案的CRC：%1\n", Hex4(*index.sourceCrc)).c_str(), out);
  }
}

// --json: the same as the lines above, as fields (JsonOutput.h); null where nothing was read.
void AddInfoFields(JsonObject& f, const InspectionResult& shown, const KpxIndex& index,
                   const EmbeddedState& embedded) {
  // A single null "index" tells a reader of the JSON that nothing was read, apart from an index
  // with empty fields.
  if (!shown.filled) {
    f.AddNull("index");
    return;
  }
  const KpxHeader& h = shown.header;
  std::vector<std::string> pieces;
  for (const InspectedPiece& r : shown.pieces) {
    JsonObject piece;
    // Sizes and CRCs go out as plain numbers, without thousands separators or hex: a CRC printed
    // as 1A2B in the text is 6699 here.
    piece.AddText("name", DisplayText(r.pieceName)).AddNumber("size", r.dataSize).AddNumber("crc", r.dataCrc);
    // These two keys are left out for a set that is not disguised, unlike plugin, embeddedBytes
    // and sourceCrc below, which stay present as null.
    if (h.disguised()) piece.AddNumber("headerIndex", r.headerIndex).AddNumber("headerSize", r.headerSize);
    pieces.push_back(piece.Text());
  }
  JsonObject fields;
  fields.AddText("sourceName", DisplayText(index.sourceName))
      .AddNumber("sourceSize", h.sourceSize)
      .AddNumber("pieceCount", h.pieceCount)
      .AddText("comment", DisplayText(index.commentText))
      .AddNumber("flags", h.flags)
      .AddText("setKind", SetKindName(h.setKind()))
      .AddBool("keyed", h.keyed())
      .AddText("passwordForm", PasswordFormName(h.passwordRecordKind()))
      .AddText("scramble", ScrambleName(h.scramble));
  if (shown.pluginNameRead) {
    fields.AddText("plugin", DisplayText(shown.pluginName));
  } else {
    fields.AddNull("plugin");
  }
  if (embedded.present()) {
    fields.AddNumber("embeddedBytes", embedded.EmbeddedExtra);
  } else {
    fields.AddNull("embeddedBytes");
  }
  fields.AddJson("pieces", JsonArray(pieces));
  if (index.sourceCrc) {
    fields.AddNumber("sourceCrc", *index.sourceCrc);
  } else {
    fields.AddNull("sourceCrc");
  }
  f.AddJson("index", fields.Text());
}

}  // namespace

int RunInfo(Invocation& inv) {
  // The report waits for the grid and the pieces, which show whatever was read before a fault.
  HeldReports report(&inv.host);
  // Takes the first operand without checking that there is one, so the command's table entry has
  // to require it.
  const IndexInfo info = InspectIndexInfo(inv.args.operands()[0], report);
  const InspectionResult& shown = info.shown;
  // Tested before shown.filled, because AddInfoFields also has to record an index that was not
  // read; the text path prints nothing then and leaves the explanation to the report.
  if (inv.json) {
    AddInfoFields(*inv.json, shown, info.index, info.embedded);
  } else if (shown.filled) {
    PrintGrid(inv.out, shown);
    PrintFlags(inv.out, shown);
    PrintEmbedded(inv.out, info.embedded);
    PrintPieces(inv.out, shown, info.index);
    if (info.noSourceCrc) std::fputs(Tr("原始檔案的CRC：沒有（結合時無法檢查復原的檔案）\n").c_str(), inv.out);
  }
  report.PassOn(inv.host);
  return info.ok ? ExitOk : ExitFailed;
}

}  // namespace plova::cli
