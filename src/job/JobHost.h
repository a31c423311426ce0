#pragma once
// The engines' only way to the user. The window, the console front end and the tests' scripted
// host implement it; an engine never knows which one it talks to.
#include <cstdint>
#include <string>

namespace plova {

// Message-box icon kinds, with the values the Windows message box takes.
enum class IconKind : unsigned {
  Error = 0x10,
  Question = 0x20,
  Warning = 0x30,
  Information = 0x40,
};

// Error and warning both have bit 0x10 set; such a report always interrupts the user.
constexpr bool CountsAsError(IconKind icon) { return (static_cast<unsigned>(icon) & 0x10) != 0; }

// The yes/no questions an engine asks, so that a host can tell them apart without reading their
// texts (the console answers some from its options; the window shows every one).
enum class Question {
  CreateSplitFolder,      // the split's folder does not exist: make it?
  JoinAfterCleanCheck,    // a check found nothing wrong: join now?
  OverwriteRestoredFile,  // a file has the restored file's name: replace it?
  ForceJoin,              // a piece is bad: join on without it?
  DeletePieces,           // delete the set's pieces?
  DeleteBadPieces,        // a check is about to delete the pieces it found bad: go on?
  OverwritePlugin,        // a plugin file of the name being saved exists: replace it?
  UrlsFromCutReport,      // the report has no summary (a stopped check): take its lines all the same?
  RepairFromRecovery,     // a check found pieces the recovery files can rebuild: repair them now?
  ExtractPictures,        // a plugin's pictures are about to be written into a folder: go on?
};

enum class ProgressUnit { Bytes, Pieces };

class JobHost {
 public:
  virtual ~JobHost() = default;

  // The job's outcome (once per job): status panel 1 always, a message box for errors and
  // warnings, or for everything when the user asked for it. Texts are UTF-8 bytes.
  virtual void ReportResult(const std::string& text, const std::string& caption, IconKind icon) = 0;

  // Progress text for status panel 1, shown at once.
  virtual void ShowProgress(const std::string& text) = 0;

  // Optional measure of progress (bytes, or with ProgressUnit::Pieces pieces, done of total);
  // hosts may ignore it.
  virtual void ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit = ProgressUnit::Bytes) {
    (void)done;
    (void)total;
    (void)unit;
  }

  // Modal yes/no question with the question icon; true only for Yes.
  virtual bool AskYesNo(Question question, const std::string& text, const std::string& caption) = 0;

  // One-line input box pre-filled with `text`; true and the edited text on OK, false on Cancel.
  virtual bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) = 0;

  // The stop poll, called after each unit of work: lets the host process pending events, then
  // returns whether the user asked the job to stop.
  virtual bool StopRequested() = 0;
};

}  // namespace plova
