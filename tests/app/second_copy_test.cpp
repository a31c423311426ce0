// A second copy of the real program hands its file to the window open in this process, which
// serves the socket in a private runtime folder shared with the copy.
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "WindowTesting.h"
#include "app/FileHandover.h"
#include "platform/Handover.h"
#include "platform/SingleInstance.h"

using namespace plova;
using namespace plova::test;

namespace {

constexpr int kTimeoutMs = 60000;

// The window of the running copy: the lock, the socket and its server.
struct ServingWindow {
  ServingWindow() {
    const std::string folder = RuntimeFolder();
    if (LockInstanceFile(folder, "PLOVA") != InstanceLock::Acquired) qFatal("no lock in %s", folder.c_str());
    auto server = HandoverServer::Listen(folder, "PLOVA");
    if (!server) qFatal("no socket in %s", folder.c_str());
    handover = new FileHandover(std::move(server), *w.form);
  }
  TestWindow w;
  FileHandover* handover;  // the form's child
};

}  // namespace

class SecondCopyTest : public QObject {
  Q_OBJECT

  QTemporaryDir runtime_;
  QTemporaryDir config_;
  QTemporaryDir work_;  // the second copy's current folder
  QString program_;

  // Runs the real program as a second copy while this event loop keeps serving; its exit code, or
  // -1 when it did not end normally.
  int RunSecondCopy(const QStringList& args) {
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.insert("XDG_CONFIG_HOME", config_.path());
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(work_.path());
    copy.start(program_, args);
    if (!copy.waitForStarted(kTimeoutMs)) return -1;
    // Never waitForFinished: it would stop the loop that answers the copy.
    if (!QTest::qWaitFor([&] { return copy.state() == QProcess::NotRunning; }, kTimeoutMs)) {
      copy.kill();
      copy.waitForFinished(kTimeoutMs);
      return -1;
    }
    if (!copy.readAllStandardOutput().isEmpty() || !copy.readAllStandardError().isEmpty()) return -2;
    return copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -1;
  }

 private slots:
  void initTestCase() {
    program_ = qEnvironmentVariable("PLOVA_GUI");
    if (program_.isEmpty()) QSKIP("PLOVA_GUI names no program");
    QVERIFY(runtime_.isValid() && config_.isValid() && work_.isValid());
    QVERIFY(QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // This process and the copies it starts look for each other in the same place.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    QCOMPARE(QString::fromStdString(RuntimeFolder()), runtime_.path() + "/");
  }

  // Relative names are resolved against the second copy's folder, not the window's.
  void fileGoesToTheRunningWindow_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("kpx3");
    QTest::addColumn<QString>("src1");
    const QString here = QDir(work_.path()).canonicalPath();
    QTest::newRow("index") << "sub/集合.kpx" << 2 << here + "/sub/集合.kpx"
                           << "";
    QTest::newRow("source") << "./movie.avi" << 0 << "" << here + "/movie.avi";
    QTest::newRow("absolute, line break") << "/data/two\nlines.KPX" << 2 << "/data/two\nlines.KPX"
                                          << "";
  }

  void fileGoesToTheRunningWindow() {
    QFETCH(QString, argument);
    QFETCH(int, tab);
    QFETCH(QString, kpx3);
    QFETCH(QString, src1);
    ServingWindow s;
    QCOMPARE(RunSecondCopy({argument}), 1);
    QTRY_COMPARE(s.w.Find<QLineEdit>("editKPX3")->text(), kpx3);
    QCOMPARE(s.w.Find<QLineEdit>("editSrc1")->text(), src1);
    QCOMPARE(s.w.form->page1->currentIndex(), tab);
    QCOMPARE(s.handover->WaitingCount(), size_t{0});
  }

  // During a job the inputs are locked and read by the job: the file waits, then comes as it would
  // have.
  void fileWaitsWhileAJobRuns() {
    ServingWindow s;
    auto* kpx3 = s.w.Find<QLineEdit>("editKPX3");
    s.w.form->EnableInputs(false);
    QCOMPARE(RunSecondCopy({"/data/first.kpx"}), 1);
    QCOMPARE(RunSecondCopy({"/data/second.kpx"}), 1);
    QCOMPARE(s.handover->WaitingCount(), size_t{2});
    QTest::qWait(300);
    QCOMPARE(kpx3->text(), QString());
    QCOMPARE(s.w.form->page1->currentIndex(), 0);

    s.w.form->EnableInputs(true);
    QTRY_COMPARE(kpx3->text(), QStringLiteral("/data/second.kpx"));
    QCOMPARE(s.w.form->page1->currentIndex(), 2);
    QCOMPARE(s.handover->WaitingCount(), size_t{0});
  }

  void copyWithoutFileBringsTheWindowForward() {
    ServingWindow s;
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    s.w.form->showMinimized();
    QTRY_VERIFY(s.w.form->isMinimized());

    QCOMPARE(RunSecondCopy({}), 1);
    QTRY_VERIFY(!s.w.form->isMinimized());
    QTRY_VERIFY(s.w.form->isActiveWindow());
    QCOMPARE(s.w.Find<QLineEdit>("editKPX3")->text(), QString());
    QCOMPARE(s.w.form->page1->currentIndex(), 0);
  }

  // A copy that finds the lock taken but nobody listening still ends, a little later, with 1.
  void copyEndsWhenNobodyAnswers() { QCOMPARE(RunSecondCopy({"/data/lost.kpx"}), 1); }
};

QTEST_MAIN(SecondCopyTest)
#include "second_copy_test.moc"
