// The main of every test program: a private home with its own XDG folders,
// CORVANE_POWER_LOG and CORVANE_EVENT_LOG set so that no power action reaches
// the machine and no entry the system log, and the Qt application object the
// code under test expects.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>

#ifdef CV_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char **argv) {
  QTemporaryDir home(QDir::tempPath() + QStringLiteral("/cvtest-XXXXXX"));
  if (!home.isValid()) return 2;
  const QByteArray h = home.path().toLocal8Bit();
  const auto sub = [&](const char *name) {
    const QByteArray p = h + '/' + name;
    QDir().mkpath(QString::fromLocal8Bit(p));
    return p;
  };
  qputenv("HOME", h);
  qputenv("XDG_CONFIG_HOME", sub(".config"));
  qputenv("XDG_DATA_HOME", sub(".local/share"));
  qputenv("XDG_CACHE_HOME", sub(".cache"));
  qputenv("XDG_STATE_HOME", sub(".local/state"));
  const QByteArray runtime = sub("runtime");
  QFile::setPermissions(QString::fromLocal8Bit(runtime),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime);
  qputenv("CORVANE_POWER_LOG", h + "/power.log");
  qputenv("CORVANE_EVENT_LOG", h + "/event.log");
  // The machine-wide registry file and the system bus stay out of reach too.
  qputenv("CORVANE_MACHINE_REGISTRY", h + "/machine-registry.ini");
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + h + "/no-system-bus");
  sub("Desktop");
  sub("tmp");
#ifdef CV_TEST_GUI
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  std::setlocale(LC_ALL, "C.UTF-8");
  TestApp app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
