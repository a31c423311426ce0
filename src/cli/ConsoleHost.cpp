#include "cli/ConsoleHost.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/JsonOutput.h"
#include "platform/FailureCause.h"
#include "platform/TextCodec.h"

namespace plova::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// Engine texts may embed a name from a file: nothing they say may move the cursor or restyle the
// terminal. Reports and questions keep their line breaks and tabs (MessageLayout).

// The longest answer taken from the terminal; the rest of a longer line is read and dropped.
constexpr size_t MaxAnswerBytes = 4096;

bool WriteAllFd(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      if (interrupted) return false;
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One line from fd without its line feed; nullopt at end of input, on an error or on Ctrl-C.
std::optional<std::string> ReadLineFd(int fd) {
  std::string line;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR && !interrupted) continue;
    if (n <= 0) {
      if (n == 0 && !line.empty()) return line;
      return std::nullopt;
    }
    if (c == '\n') return line;
    if (line.size() < MaxAnswerBytes) line += c;
  }
}

// The terminal questions go to, opened for one question.
class Terminal {
 public:
  explicit Terminal(const std::optional<TerminalFds>& given) {
    if (given) {
      in_ = given->in;
      out_ = given->out;
      return;
    }
    owned_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (owned_ >= 0) {
      in_ = out_ = owned_;
    } else if (::isatty(STDIN_FILENO)) {
      in_ = STDIN_FILENO;
      out_ = STDERR_FILENO;
    }
  }
  ~Terminal() {
    if (owned_ >= 0) ::close(owned_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool available() const { return in_ >= 0; }

  std::optional<std::string> Ask(const std::string& prompt, bool echo) {
    if (out_ >= 0) WriteAllFd(out_, prompt);
    termios saved{};
    bool echoOff = !echo && ::tcgetattr(in_, &saved) == 0;
    if (echoOff) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      echoOff = ::tcsetattr(in_, TCSAFLUSH, &quiet) == 0;
    }
    std::optional<std::string> line = ReadLineFd(in_);
    if (echoOff) {
      ::tcsetattr(in_, TCSAFLUSH, &saved);
      if (out_ >= 0) WriteAllFd(out_, "\n");  // the user's Enter was not echoed
    }
    if (line && !line->empty() && line->back() == '\r') line->pop_back();
    return line;
  }

 private:
  int owned_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace

ConsoleHost::ConsoleHost(ConsoleOptions options, std::FILE* out, std::FILE* err)
    : options_(std::move(options)), out_(out), err_(err) {
  progressAllowed_ = !options_.quiet && ::isatty(::fileno(err_)) == 1;
  interrupted = 0;
  TakeFailureCause();  // a cause noted before this host is none of its jobs' business
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART, so that a question waiting on the terminal ends at Ctrl-C; a second Ctrl-C
  // ends the program the usual way in case a job does not reach its next stop poll.
  action.sa_flags = SA_RESETHAND;
  ::sigaction(SIGINT, &action, &previousInterrupt_);
}

ConsoleHost::~ConsoleHost() {
  if (commandOut_) std::fclose(commandOut_);
  ClearProgress();
  ::sigaction(SIGINT, &previousInterrupt_, nullptr);
}

void ConsoleHost::ClearProgress() {
  if (!progressVisible_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  progressVisible_ = false;
}

std::FILE* ConsoleHost::CommandOutput(bool held) {
  if (!commandOut_) {
    commandOutHeld_ = held;
    commandOut_ = ::fopencookie(this, "w", {nullptr, &ConsoleHost::WriteCommandOutput, nullptr, nullptr});
    if (!commandOut_) return out_;
    std::setvbuf(commandOut_, nullptr, _IOLBF, 0);  // line by line, as a terminal's stdout
  }
  return commandOut_;
}

ssize_t ConsoleHost::WriteCommandOutput(void* cookie, const char* data, size_t size) {
  auto* host = static_cast<ConsoleHost*>(cookie);
  if (host->commandOutHeld_ && !host->releasing_) {
    host->heldOutput_.append(data, size);
    return static_cast<ssize_t>(size);
  }
  host->ClearProgress();
  const size_t written = std::fwrite(data, 1, size, host->out_);
  std::fflush(host->out_);
  return written == size ? static_cast<ssize_t>(size) : -1;
}

void ConsoleHost::ReleaseHeldOutput() {
  if (!commandOut_) return;
  std::fflush(commandOut_);
  releasing_ = true;
  WriteCommandOutput(this, heldOutput_.data(), heldOutput_.size());
  releasing_ = false;
  heldOutput_.clear();
}

void ConsoleHost::DropHeldOutput() {
  if (commandOut_) std::fflush(commandOut_);
  heldOutput_.clear();
}

std::string ConsoleHost::TakeReportsJson() {
  std::string json = JsonArray(jsonReports_);
  jsonReports_.clear();
  return json;
}

void ConsoleHost::ReportResult(const std::string& text, const std::string& caption, IconKind icon) {
  ClearProgress();
  if (commandOut_) std::fflush(commandOut_);  // the command's lines come before its report
  bool error = CountsAsError(icon);
  const int cause = TakeFailureCause();
  const std::string shown = error ? WithReason(text, cause) : text;
  if (options_.json) {
    const char* kind = icon == IconKind::Warning ? "warning" : error ? "error" : "information";
    jsonReports_.push_back(JsonObject().AddText("caption", caption).AddText("text", shown).AddText("kind", kind).Text());
  }
  if (error || (!options_.quiet && !options_.json)) {
    std::FILE* to = error ? err_ : out_;
    std::fprintf(to, "%s: %s\n", MaskControls(caption, MessageLayout).c_str(),
                 MaskControls(shown, MessageLayout).c_str());
    std::fflush(to);
  }
  ++reportCount_;
  anyError_ = anyError_ || error;
}

void ConsoleHost::ShowProgress(const std::string& text) {
  progressText_ = MaskControls(text, "\t");  // one line, overwritten by the next
  if (!progressAllowed_) return;
  std::fprintf(err_, "\r%s\033[K", progressText_.c_str());
  std::fflush(err_);
  progressVisible_ = true;
  amountDue_ = true;
}

void ConsoleHost::ShowProgressAmount(int64_t done, int64_t total, ProgressUnit /*unit*/) {
  if (!progressAllowed_ || total <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (!amountDue_ && now - amountDrawn_ < AmountRedrawInterval) return;
  amountDue_ = false;
  amountDrawn_ = now;
  int percent = static_cast<int>(100.0 * static_cast<double>(std::clamp<int64_t>(done, 0, total)) /
                                 static_cast<double>(total));
  std::fprintf(err_, "\r%s %3d%%\033[K", progressText_.c_str(), percent);
  std::fflush(err_);
  progressVisible_ = true;
}

std::optional<std::string> ConsoleHost::AskLine(const std::string& prompt, bool echo) {
  if (options_.noInput || interrupted) return std::nullopt;
  Terminal terminal(options_.terminal);
  if (!terminal.available()) return std::nullopt;
  ClearProgress();
  std::fflush(out_);
  std::fflush(err_);
  return terminal.Ask(prompt, echo);
}

bool ConsoleHost::AskYesNo(Question question, const std::string& text, const std::string& caption) {
  if (options_.assumeYes) return true;
  std::optional<std::string> answer =
      AskLine(MaskControls(caption + ": " + text, MessageLayout) + " [y/N] ", true);
  size_t first = answer ? answer->find_first_not_of(" \t") : std::string::npos;
  const bool yes = first != std::string::npos && ((*answer)[first] == 'y' || (*answer)[first] == 'Y');
  if (!yes) refused_.insert(question);
  return yes;
}

bool ConsoleHost::AskPassword(const std::string& caption, const std::string& prompt, std::string& text) {
  if (options_.password) {
    text = *options_.password;
    return true;
  }
  std::optional<std::string> answer =
      AskLine(MaskControls(caption + ": " + prompt, MessageLayout) + " ", false);
  if (!answer) return false;
  if (!answer->empty()) text = *answer;
  return true;
}

bool ConsoleHost::StopRequested() { return interrupted != 0; }

bool ConsoleHost::Interrupted() const { return interrupted != 0; }

}  // namespace plova::cli
