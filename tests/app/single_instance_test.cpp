// Only one copy runs at a time: the real program started twice in a private runtime folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

namespace {

constexpr int kTimeoutMs = 60000;

// Whether some process holds the lock on `path`; asked without taking it for longer than a moment.
bool HeldByAnother(const QString& path) {
  const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // drops the lock when it was ours
  return held;
}

bool WaitForLock(const QString& path, const QProcess& holder) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < kTimeoutMs) {
    if (holder.state() != QProcess::Running) return false;
    if (HeldByAnother(path)) return true;
    QTest::qWait(50);
  }
  return false;
}

void Stop(QProcess& p) {
  p.terminate();
  if (!p.waitForFinished(kTimeoutMs)) {
    p.kill();
    p.waitForFinished(kTimeoutMs);
  }
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT
 private slots:
  void secondCopyEndsSilently() {
    const QString program = qEnvironmentVariable("PLOVA_GUI");
    if (program.isEmpty()) QSKIP("PLOVA_GUI names no program");
    QTemporaryDir runtime;
    QTemporaryDir config;
    QVERIFY(runtime.isValid() && config.isValid());
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString lock = runtime.path() + "/PLOVA";

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    QVERIFY(first.waitForStarted(kTimeoutMs));
    QVERIFY2(WaitForLock(lock, first), "the first copy never took the lock");

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    QVERIFY(second.waitForFinished(kTimeoutMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(first.state(), QProcess::Running);
    Stop(first);

    // The lock ends with its holder, so the next start runs.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(program, {});
    QVERIFY(third.waitForStarted(kTimeoutMs));
    QVERIFY2(WaitForLock(lock, third), "a copy started after the first ended did not run");
    Stop(third);
  }

  // Without $XDG_RUNTIME_DIR, another user's folder of our name in the shared temporary folder
  // does not keep the window from starting: its lock goes to the cache folder.
  void aTemporaryFolderTakenByAnotherUserIsPassedOver() {
    const QString program = qEnvironmentVariable("PLOVA_GUI");
    if (program.isEmpty()) QSKIP("PLOVA_GUI names no program");
    if (geteuid() != 0) QSKIP("a folder owned by another user can be planted only by root");
    QTemporaryDir tmp, cache, config;
    QVERIFY(tmp.isValid() && cache.isValid() && config.isValid());
    const QString ours = "plova-" + QString::number(geteuid());
    const QByteArray planted = QFile::encodeName(tmp.path() + "/" + ours);
    QVERIFY(mkdir(planted.constData(), 0777) == 0 && chown(planted.constData(), 12345, 12345) == 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", tmp.path());
    env.insert("XDG_CACHE_HOME", cache.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess window;
    window.setProcessEnvironment(env);
    window.start(program, {});
    QVERIFY(window.waitForStarted(kTimeoutMs));
    QVERIFY2(WaitForLock(cache.path() + "/" + ours + "/PLOVA", window), "the window did not start");
    Stop(window);
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
