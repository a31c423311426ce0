// The console job host, in process: where reports go, how questions are answered, Ctrl-C.
#include "cli/ConsoleHost.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace plova::cli {
namespace {

// A FILE* whose contents the test reads back.
class Capture {
 public:
  Capture() : f_(std::tmpfile()) {}
  ~Capture() { std::fclose(f_); }
  std::FILE* get() const { return f_; }
  std::string Text() const {
    std::fflush(f_);
    std::rewind(f_);
    std::string s;
    int c;
    while ((c = std::fgetc(f_)) != EOF) s += static_cast<char>(c);
    return s;
  }

 private:
  std::FILE* f_;
};

// A terminal stand-in: the answers typed in advance, and what the host wrote to it.
class FakeTerminal {
 public:
  explicit FakeTerminal(const std::string& typed) {
    EXPECT_EQ(pipe(in_), 0);
    EXPECT_EQ(pipe(out_), 0);
    EXPECT_EQ(write(in_[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(in_[1]);  // end of input after the answers
  }
  ~FakeTerminal() {
    close(in_[0]);
    close(out_[0]);
    close(out_[1]);
  }
  TerminalFds fds() const { return {in_[0], out_[1]}; }
  std::string Shown() {
    close(out_[1]);
    out_[1] = -1;
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(out_[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
  }

 private:
  int in_[2];
  int out_[2];
};

ConsoleOptions WithTerminal(TerminalFds fds) {
  ConsoleOptions o;
  o.terminal = fds;
  return o;
}

TEST(ConsoleHost, ReportsGoByIcon) {
  Capture out, err;
  ConsoleHost host(WithTerminal({}), out.get(), err.get());
  host.ReportResult("分割正常完成。\n分割資料是a.001", "分割", IconKind::Information);
  EXPECT_FALSE(host.anyErrorReported());
  host.ReportResult("a.kpx無法開啟", "分割錯誤", IconKind::Error);
  host.ReportResult("2檔案沒有砍乾淨喔", "刪除結束", IconKind::Warning);
  host.ReportResult("復原處理結束\n無法正常復原完成", "復原結束", IconKind::Information);
  EXPECT_TRUE(host.anyErrorReported());
  EXPECT_EQ(host.reportCount(), 4);
  host.ShowProgress("剩下: 3 / 3 檔 案…");  // not a terminal: no progress
  host.ShowProgressAmount(1, 3);
  EXPECT_EQ(out.Text(), "分割: 分割正常完成。\n分割資料是a.001\n復原結束: 復原處理結束\n無法正常復原完成\n");
  EXPECT_EQ(err.Text(), "分割錯誤: a.kpx無法開啟\n刪除結束: 2檔案沒有砍乾淨喔\n");
}

// What a host with a pseudo-terminal as stderr (and with outToo as stdout) wrote there while
// run(host) went on.
template <typename Run>
std::string OnTerminal(bool quiet, Run run, bool outToo = false) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  termios raw{};
  EXPECT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);  // no line-feed translation
  EXPECT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  std::FILE* err = fdopen(slave, "w");
  Capture out;
  {
    ConsoleOptions options = WithTerminal({-1, -1});
    options.quiet = quiet;
    ConsoleHost host(options, outToo ? err : out.get(), err);
    run(host);
  }
  std::fclose(err);
  std::string shown;
  char buf[512];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
  close(master);
  return shown;
}

// Progress shows on a terminal as one line, overwritten and cleared before the report; with
// --quiet, or on a file, nothing of it appears.
TEST(ConsoleHost, ProgressOnlyOnATerminal) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    std::string shown = OnTerminal(quiet, [](ConsoleHost& host) {
      host.ShowProgress("剩下: 2 / 2 檔 案…");
      host.ShowProgressAmount(1, 4);
      host.ReportResult("檢查處理已經被中斷了", "檢查錯誤", IconKind::Error);
    });
    EXPECT_EQ(shown, quiet ? "檢查錯誤: 檢查處理已經被中斷了\n"
                           : "\r剩下: 2 / 2 檔 案…\033[K\r剩下: 2 / 2 檔 案…  25%\033[K\r\033[K"
                             "檢查錯誤: 檢查處理已經被中斷了\n");
  }
}

// A command's own lines (a join's piece list) never follow a progress text on its line; --quiet
// keeps errors and drops information and the command's lines.
TEST(ConsoleHost, CommandLinesClearTheProgressLine) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    const std::string shown = OnTerminal(
        quiet,
        [&](ConsoleHost& host) {
          host.ShowProgress("CRC檢查中…");
          std::fputs("○：sample000.pdf\n", host.CommandOutput(quiet));
          host.ReportResult("復原正常完成", "結合結束", IconKind::Information);
          host.ReportResult("x無法開啟", "結合錯誤", IconKind::Error);
        },
        true);
    EXPECT_EQ(shown, quiet ? "結合錯誤: x無法開啟\n"
                           : "\rCRC檢查中…\033[K\r\033[K○：sample000.pdf\n結合結束: 復原正常完成\n"
                             "結合錯誤: x無法開啟\n");
  }
}

// The engines report an amount after every block: the line takes it at once after a new text,
// otherwise at most every AmountRedrawInterval.
TEST(ConsoleHost, AmountsAreRedrawnAtMostEveryInterval) {
  const std::string shown = OnTerminal(false, [](ConsoleHost& host) {
    host.ShowProgress("t");
    for (int64_t done = 0; done < 50; ++done) host.ShowProgressAmount(done, 100);
    std::this_thread::sleep_for(ConsoleHost::AmountRedrawInterval + std::chrono::milliseconds(50));
    host.ShowProgressAmount(60, 100);
    host.ShowProgressAmount(70, 100);
    host.ShowProgress("u");
    host.ShowProgressAmount(80, 100);
  });
  EXPECT_EQ(shown, "\rt\033[K\rt   0%\033[K\rt  60%\033[K\ru\033[K\ru  80%\033[K\r\033[K");
}

// A name from a file may reach any text the host shows: its control characters (C0 but the line
// feed and tab of a report, DEL, C1) come out as "?", in progress the line feed too.
TEST(ConsoleHost, ControlCharactersAreShownAsQuestionMarks) {
  const std::string name = "a\x1B[2J\r\b\x7F\xC2\x9B;1m\xC2\xA0\xC2\x80z";
  const std::string shownName = "a?[2J????;1m\xC2\xA0?z";  // U+00A0 is no control
  Capture out, err;
  {
    ConsoleHost host(WithTerminal({-1, -1}), out.get(), err.get());
    host.ReportResult("分割正常完成。\n分割資料是" + name + "\tx", "分割", IconKind::Information);
    host.ReportResult(name + "沒有讀取出來", "結合\x07錯誤", IconKind::Error);
  }
  EXPECT_EQ(out.Text(), "分割: 分割正常完成。\n分割資料是" + shownName + "\tx\n");
  EXPECT_EQ(err.Text(), "結合?錯誤: " + shownName + "沒有讀取出來\n");

  EXPECT_EQ(OnTerminal(false, [&](ConsoleHost& host) { host.ShowProgress(name + "\n1 / 2"); }),
            "\r" + shownName + "?1 / 2\033[K\r\033[K");

  FakeTerminal yesNo("y\n");
  ConsoleHost asking(WithTerminal(yesNo.fds()), out.get(), err.get());
  EXPECT_TRUE(asking.AskYesNo(Question::DeletePieces, name + "\n要刪除嗎", "刪除檢查"));
  EXPECT_EQ(yesNo.Shown(), "刪除檢查: " + shownName + "\n要刪除嗎 [y/N] ");
  FakeTerminal password("pw\n");
  ConsoleHost prompting(WithTerminal(password.fds()), out.get(), err.get());
  std::string text;
  EXPECT_TRUE(prompting.AskPassword("密碼輸入", name, text));
  EXPECT_EQ(password.Shown(), "密碼輸入: " + shownName + " ");
}

TEST(ConsoleHost, YesNoQuestions) {
  struct Case {
    const char* typed;
    bool assumeYes;
    bool noInput;
    bool answer;
  };
  const Case cases[] = {
      {"y\n", false, false, true},  {" Yes please\n", false, false, true},
      {"n\n", false, false, false}, {"\n", false, false, false},
      {"", false, false, false},    {"y", false, false, true},
      {"n\n", true, false, true},   {"y\n", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FakeTerminal terminal(c.typed);
    ConsoleOptions options = WithTerminal(terminal.fds());
    options.assumeYes = c.assumeYes;
    options.noInput = c.noInput;
    Capture out, err;
    ConsoleHost host(options, out.get(), err.get());
    EXPECT_EQ(host.AskYesNo(Question::DeletePieces, "分割檔案要刪除", "刪除檢查"), c.answer);
    bool asked = !c.assumeYes && !c.noInput;
    EXPECT_EQ(terminal.Shown(), asked ? "刪除檢查: 分割檔案要刪除 [y/N] " : "");
  }
  Capture out, err;
  ConsoleHost noTerminal(WithTerminal({-1, -1}), out.get(), err.get());
  EXPECT_FALSE(
      noTerminal.AskYesNo(Question::DeletePieces, "恭喜您 沒有發現錯誤喔\n要現在立刻結合嗎?", "結合檢查"));
}

TEST(ConsoleHost, PasswordQuestions) {
  Capture out, err;
  {
    ConsoleOptions options = WithTerminal({-1, -1});
    options.password = "%4142";
    ConsoleHost host(options, out.get(), err.get());
    std::string text = "prefilled";
    EXPECT_TRUE(host.AskPassword("密碼輸入", "要輸入密碼喔", text));
    EXPECT_EQ(text, "%4142");
  }
  struct Case {
    const char* typed;
    bool ok;
    const char* text;
  };
  const Case cases[] = {{"secret\n", true, "secret"},
                        {"\n", true, "prefilled"},  // Enter alone confirms the pre-filled text
                        {"crlf\r\n", true, "crlf"},
                        {"", false, "prefilled"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FakeTerminal terminal(c.typed);
    ConsoleHost host(WithTerminal(terminal.fds()), out.get(), err.get());
    std::string text = "prefilled";
    EXPECT_EQ(host.AskPassword("密碼輸入", "密碼錯誤 請再一次輸入 加油～", text), c.ok);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(terminal.Shown(), "密碼輸入: 密碼錯誤 請再一次輸入 加油～ ");
  }
  ConsoleHost noTerminal(WithTerminal({-1, -1}), out.get(), err.get());
  std::string text;
  EXPECT_FALSE(noTerminal.AskPassword("密碼輸入", "請輸入密碼", text));
}

TEST(ConsoleHost, InterruptRequestsAStop) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  Capture out, err;
  {
    FakeTerminal terminal("y\n");
    ConsoleHost host(WithTerminal(terminal.fds()), out.get(), err.get());
    EXPECT_FALSE(host.StopRequested());
    raise(SIGINT);
    EXPECT_TRUE(host.StopRequested());
    EXPECT_FALSE(host.AskYesNo(Question::DeletePieces, "分割檔案要刪除",
                               "刪除檢查"));  // not asked: the job is on its way out
    EXPECT_EQ(terminal.Shown(), "");
  }
  {
    ConsoleHost next(WithTerminal({-1, -1}), out.get(), err.get());
    EXPECT_FALSE(next.StopRequested());  // each host starts a job afresh
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace plova::cli
