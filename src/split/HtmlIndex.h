#pragma once
// The HTML index of a split: an "index.html" in each output folder linking to every piece of
// that folder, styled by a pattern chosen from the user-editable "html.def" in the program's
// data folder. Lines end with CR LF; names and titles are written byte for byte.
#include <cstdint>
#include <string>
#include <vector>

#include "split/SideOutputFile.h"

namespace plova {

class RuntimeRandom;

inline constexpr char HtmlDefFileName[] = "html.def";
inline constexpr char HtmlIndexFileName[] = "index.html";

// One pattern section ("Ptn" + k) of html.def, with the defaults of missing keys applied.
struct HtmlPattern {
  std::string title = "Personal Website";
  std::string linkname;   // not empty: index.html is a cover page linking to this file name
  std::string linktitle;  // "Picture Diary" when linkname is set and this is empty
  int imagetag = 0;       // not 0: each piece is linked through an inline picture of itself
  int tabletag = 0;       // not 0: a bordered table with this many cells per row (below 1: one)
};

// Whether `BeginHtmlIndex` reseeds the runtime random source from the clock before choosing
// among several patterns. The window always reseeds; tests keep a fixed seed.
enum class HtmlReseed { FromClock, Keep };

// The page being filled during a split, with the writer state of its pattern. The engine keeps
// it in its run state; whatever way the run ends, the destructor closes the page (without its
// tail unless `EndHtmlIndex` ran).
class HtmlIndex {
 public:
  bool IsOpen() const { return file_.IsOpen(); }
  // The open page: index.html, or the linked page when the pattern names one.
  const std::string& Path() const { return file_.Path(); }
  // The pattern in use (linkname, linktitle, imagetag, tabletag) and the table cell counter.
  const HtmlPattern& Pattern() const { return pattern_; }
  int PatternNumber() const { return patternNumber_; }
  int CellCount() const { return cellCount_; }
  // False once a write to the page has failed (the engine may ignore it).
  bool Good() const { return file_.Good(); }

  // Closes the page without its tail; false when a write or the close failed.
  bool Close() { return file_.Close(); }

 private:
  friend CreateOutcome BeginHtmlIndex(HtmlIndex& page, const std::string& folder,
                                      const std::string& dataFolder, RuntimeRandom& random,
                                      HtmlReseed reseed);
  friend CreateOutcome BeginLinkedPage(HtmlIndex& page, const std::string& folder);
  friend bool AddHtmlLink(HtmlIndex& page, const std::string& pieceName);
  friend bool EndHtmlIndex(HtmlIndex& page);

  SideOutputFile file_;
  HtmlPattern pattern_;
  int patternNumber_ = 0;
  int cellCount_ = 0;
};

// Writes the default html.def into `dataFolder` when there is none: System/num = 1 and a Ptn0
// holding toptitle (sic: the page title is read from "title", so pages keep the default title),
// linkname, linktitle, imagetag and tabletag. Returns true when the file exists afterwards.
bool WriteDefaultHtmlDef(const std::string& dataFolder);

// Reads pattern section "Ptn" + k of `dataFolder`'s html.def; a missing file or key gives the
// defaults. html.def is outside input, so linkname is cut to its name part (a page is never
// written outside the split's folder); a linkname that names no other file (empty, ".", "..",
// "index.html") is taken as empty.
HtmlPattern ReadHtmlPattern(const std::string& dataFolder, int k);

// The pattern numbers BeginHtmlIndex may pick from html.def that name a section of the file
// (a missing section gives the defaults, which link no second page): 0 when System/num is at
// most 1, else every "Ptn" + k section with k below num.
std::vector<int> HtmlPatternNumbers(const std::string& dataFolder);

// Begins the page(s) of `folder`: creates (truncating) folder/index.html, picks pattern k
// (`random` modulo System/num when num > 1, else 0; reseeded from the clock first unless told
// to keep it) and writes the head. With a linkname, index.html is written whole as a cover page
// linking to it and closed, and the linked page is begun with `BeginLinkedPage`. On success the
// open page is the one to fill; on failure the result names the file that could not be created
// (index.html, or the linked page, in which case index.html is left complete as a cover page).
CreateOutcome BeginHtmlIndex(HtmlIndex& page, const std::string& folder, const std::string& dataFolder,
                             RuntimeRandom& random, HtmlReseed reseed = HtmlReseed::FromClock);

// Creates (truncating) folder/linkname and writes its head, titled with the linktitle; it
// becomes the open page. Fails with that page's path when it cannot be created.
CreateOutcome BeginLinkedPage(HtmlIndex& page, const std::string& folder);

// Writes the link to one piece (as a picture with imagetag, as a table cell with tabletag).
// False when the page is not open or the write failed.
bool AddHtmlLink(HtmlIndex& page, const std::string& pieceName);

// Writes the tail ("</TABLE>" first with tabletag; an unfilled row stays open) and closes the
// page. False when no page was open, or a write or the close failed.
bool EndHtmlIndex(HtmlIndex& page);

}  // namespace plova
