// Help from a program's window, offscreen: F1 and the Help button of
// CvPlaner hand its page to the desktop's opener, as the page lies beside
// the programs of the build (bin/cve-help, the source tree's pages). A
// stand-in xdg-open in front of PATH records the address it is given; no
// browser is started.
#include "PlanerWindow.h"

#include "DialogDriverHelpers.h"
#include "InitProg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

using namespace DialogDriver;

namespace {

// xdg-open as a script that appends its arguments, one a line, to a file.
class FakeOpener {
 public:
  FakeOpener() : Dir(TestEnv::makeTempDir(QStringLiteral("opener"))), SavedPath(qgetenv("PATH")) {
    const QString script = Dir + QStringLiteral("/xdg-open");
    TestEnv::writeFile(
        script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.log\"\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(Dir) + ':' + SavedPath);
  }
  ~FakeOpener() { qputenv("PATH", SavedPath); }
  // The arguments of all calls so far, once there are Count of them (the
  // opener runs detached); fewer when it is not called in time.
  QStringList WaitForArguments(int Count) const {
    QElapsedTimer clock;
    clock.start();
    QStringList lines;
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      const QString log = Dir + QStringLiteral("/xdg-open.log");
      if (QFileInfo::exists(log))
        lines =
            QString::fromUtf8(TestEnv::readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } while (lines.size() < Count && clock.elapsed() < 20000);
    return lines;
  }
  QString Dir;
  QByteArray SavedPath;
};

}  // namespace

TEST(PlanerHelp, F1AndTheHelpButtonOpenThePlanersPage) {
  // The program folder of the build's programs: their help lies beside them.
  const auto restore = qScopeGuard([saved = ProgramDir] { ProgramDir = saved; });
  ProgramDir = QStringLiteral(CV_BINARY_DIR "/bin/");
  FakeOpener opener;
  PlanerWindow w;
  w.Create({QStringLiteral("-ini:") + TestEnv::makeTempDir(QStringLiteral("help")) +
            QStringLiteral("/CvPlaner.ini")});
  w.show();
  // Help that cannot be shown says so in a box: it would be noted here.
  QString box;
  OnNext<TShowMsgDialog>([&](TShowMsgDialog *Box) {
    box = MessageText(Box);
    CloseBox(Box);
  });

  // F1 where the focus is: the window takes the key the control leaves.
  QWidget *focused = w.focusWidget() ? w.focusWidget() : &w;
  QTest::keyClick(focused, Qt::Key_F1);
  const QStringList afterKey = opener.WaitForArguments(1);
  ASSERT_EQ(afterKey.size(), 1) << box.toStdString();
  const QUrl page(afterKey[0]);
  EXPECT_EQ(page,
            QUrl::fromLocalFile(QStringLiteral(CV_BINARY_DIR "/bin/cve-help/cv-planer.html")));
  // The page is there: the source tree's page itself.
  EXPECT_EQ(QFileInfo(page.toLocalFile()).canonicalFilePath(),
            QFileInfo(QStringLiteral(CV_SOURCE_DIR "/resources/help/cv-planer.html"))
                .canonicalFilePath());

  w.bbHelp->click();
  const QStringList afterButton = opener.WaitForArguments(2);
  ASSERT_EQ(afterButton.size(), 2) << box.toStdString();
  EXPECT_EQ(afterButton[1], afterKey[0]);
  EXPECT_TRUE(box.isEmpty()) << box.toStdString();
}
