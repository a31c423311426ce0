#include "split/HtmlIndex.h"

#include "format/PiecePlanning.h"
#include "platform/DataFolder.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace plova {

namespace {

// Every fragment is written as it stands: "80%>" is text, never a format directive.
constexpr char kHead[] =
    "<HTML>\r\n<HEAD>\r\n"
    "<meta name=\"robots\" content=\"none\">\r\n"
    "<meta name=\"robots\" content=\"noindex,nofollow\">\r\n";
constexpr char kTableOpen[] = "<TABLE BORDER>\r\n";
constexpr char kDefaultLinkTitle[] = "Picture Diary";

std::string TitleLines(const std::string& title) {
  return "<TITLE>" + title + "</TITLE></HEAD>\r\n<BODY><CENTER><H2>" + title +
         "</H2><HR WIDTH=80%>\r\n<BR>\r\n";
}

// Keeps only the last path component: "../a/diary.html" becomes "diary.html". "index.html" is
// refused because creating the linked page would truncate the cover just written.
std::string SafeLinkName(const std::string& linkname) {
  std::string name = NamePart(linkname);
  if (!IsSafeComponent(name) || name == HtmlIndexFileName) return {};
  return name;
}

std::string SectionName(int k) { return "Ptn" + std::to_string(k); }

}  // namespace

bool WriteDefaultHtmlDef(const std::string& dataFolder) {
  const std::string path = DataFilePath(dataFolder, HtmlDefFileName);
  // An html.def that can be opened is left as it is, so the user's edits survive.
  if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
    std::fclose(existing);
    return true;
  }
  IniFile ini(path);
  // With num at 1, BeginHtmlIndex makes no random choice and uses Ptn0.
  ini.WriteInteger("System", "num", 1);
  ini.WriteString("Ptn0", "toptitle", "Personal Website");
  ini.WriteString("Ptn0", "linkname", "");
  ini.WriteString("Ptn0", "linktitle", "");
  ini.WriteInteger("Ptn0", "imagetag", 0);
  ini.WriteInteger("Ptn0", "tabletag", 0);
  return ini.Save();
}

HtmlPattern ReadHtmlPattern(const std::string& dataFolder, int k) {
  IniFile ini(DataFilePath(dataFolder, HtmlDefFileName));
  const std::string section = SectionName(k);
  HtmlPattern p;
  p.title = ini.ReadString(section, "title", p.title);
  const std::string linkname = ini.ReadString(section, "linkname", "");
  p.linkname = SafeLinkName(linkname);
  p.linktitle = ini.ReadString(section, "linktitle", "");
  // A linked page named index.html would take the cover's place: the one page is that page.
  if (NamePart(linkname) == HtmlIndexFileName)
    p.title = p.linktitle.empty() ? kDefaultLinkTitle : p.linktitle;
  p.imagetag = ini.ReadInteger(section, "imagetag", 0);
  p.tabletag = ini.ReadInteger(section, "tabletag", 0);
  // Applied only with a usable linkname; without one there is no linked page to title.
  if (!p.linkname.empty() && p.linktitle.empty()) p.linktitle = kDefaultLinkTitle;
  return p;
}

std::vector<int> HtmlPatternNumbers(const std::string& dataFolder) {
  IniFile def(DataFilePath(dataFolder, HtmlDefFileName));
  const int num = def.ReadInteger("System", "num", 0);
  if (num <= 1) return {0};
  std::vector<int> numbers;
  // The sections the file has, not every number below num: a huge num costs nothing.
  for (const std::string& name : def.SectionNames()) {
    // Section names match ignoring case; BeginHtmlIndex asks for "Ptn" + k in plain decimal.
    if (name.size() < 4 || name.size() > 13 || CompareNamesIgnoringCase(name.substr(0, 3), "ptn") != 0)
      continue;
    const std::string digits = name.substr(3);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (digits.size() > 1 && digits[0] == '0') continue;
    const int64_t k = std::stoll(digits);
    if (k < num) numbers.push_back(static_cast<int>(k));
  }
  return numbers;
}

CreateOutcome BeginHtmlIndex(HtmlIndex& page, const std::string& folder, const std::string& dataFolder,
                             RuntimeRandom& random, HtmlReseed reseed) {
  const std::string indexPath = JoinPath(folder, HtmlIndexFileName);
  if (!page.file_.Create(indexPath)) return CreateOutcome::Failed(indexPath);

  int k = 0;
  {
    IniFile ini(DataFilePath(dataFolder, HtmlDefFileName));
    const int num = ini.ReadInteger("System", "num", 0);
    // A missing or zero num stays at pattern 0 and never reaches the modulo. A num of 3 chooses
    // among Ptn0, Ptn1 and Ptn2. The random source is left alone when there is no choice to make.
    if (num > 1) {
      if (reseed == HtmlReseed::FromClock) random.SeedFromClock();
      k = static_cast<int>(random.Next() % num);
    }
  }
  page.patternNumber_ = k;
  page.pattern_ = ReadHtmlPattern(dataFolder, k);
  // A row left unfilled in an earlier folder would otherwise carry its count over, and this table
  // would begin without its "<TR>".
  page.cellCount_ = 0;
  const HtmlPattern& p = page.pattern_;

  page.file_.Put(kHead);
  page.file_.Put(TitleLines(p.title));
  if (p.linkname.empty()) {
    if (p.tabletag != 0) page.file_.Put(kTableOpen);
    return {};
  }
  page.file_.Put("<A HREF=" + p.linkname + ">" + p.linktitle +
                 "</A>\r\n<BR><BR><HR WIDTH=80%></CENTER></BODY>\r\n</HTML>");
  // The cover must be finished before the same file member is used for the linked page. This is
  // also where a failed write of the cover stops the start.
  if (!page.Close()) return CreateOutcome::Failed(indexPath);
  return BeginLinkedPage(page, folder);
}

// Relies on the pattern already stored in the page, with a linkname that is not empty. The cell
// counter is not reset here; BeginHtmlIndex has done that.
CreateOutcome BeginLinkedPage(HtmlIndex& page, const std::string& folder) {
  const std::string path = JoinPath(folder, page.pattern_.linkname);
  if (!page.file_.Create(path)) return CreateOutcome::Failed(path);
  page.file_.Put(kHead);
  page.file_.Put(TitleLines(page.pattern_.linktitle));
  if (page.pattern_.tabletag != 0) page.file_.Put(kTableOpen);
  return {};
}

bool AddHtmlLink(HtmlIndex& page, const std::string& pieceName) {
  if (!page.IsOpen()) return false;
  const HtmlPattern& p = page.pattern_;
  std::string link = "<A HREF=\"" + pieceName + "\">";
  if (p.imagetag != 0) {
    link += "<IMG SRC=" + pieceName + "></A>";
  } else {
    link += pieceName + "</A>";
  }
  if (p.tabletag == 0) return page.file_.Put(link + "<BR>\r\n");

  std::string cell;
  // A count of 0 means that no row is open. With tabletag 2, the first piece writes "<TR>" and its
  // cell, the second its cell and "</TR>", and the third opens a new row.
  if (page.cellCount_ == 0) cell = "<TR>\r\n";
  cell += "<TD>" + link + "</TD>\r\n";
  // A tabletag below 1 still closes every row after its first cell.
  if (++page.cellCount_ >= p.tabletag) {
    page.cellCount_ = 0;
    cell += "</TR>\r\n";
  }
  return page.file_.Put(cell);
}

bool EndHtmlIndex(HtmlIndex& page) {
  if (!page.IsOpen()) return false;
  // Tests the same tabletag that decided whether "<TABLE BORDER>" was written, so the two tags
  // match on either kind of page.
  if (page.pattern_.tabletag != 0) page.file_.Put("</TABLE>\r\n");
  page.file_.Put("<BR><HR WIDTH=80%></CENTER></BODY>\r\n</HTML>");
  return page.Close();
}

}  // namespace plova
