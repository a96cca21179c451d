// The main program's update check against an HTTPS server on 127.0.0.1
// (the test CA's certificate): the weekly check and its remembered "No",
// the check on request, a download with its hash check that is saved but
// never run, a forged download, and a portable installation.

#include "DialogDriverHelpers.h"
#include "FtpTestHelpers.h"
#include "IconButtons.h"
#include "InitProg.h"
#include "IniFileUtils.h"
#include "ProductWeb.h"
#include "ProgramInit.h"
#include "ProgramSettings.h"
#include "ProgramUpdates.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"
#include "UpdateDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

using namespace DialogDriver;
using namespace TestEnv;

namespace {

// Runs Act on the next message box. (DialogDriver's OnNext takes the next
// modal window, which after "Yes" is the download window.)
void OnNextBox(std::function<void(TShowMsgDialog *)> Act) {
  auto *poll = new QTimer;
  auto *waited = new int(0);
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, waited, Act] {
    auto *box = qobject_cast<TShowMsgDialog *>(QApplication::activeModalWidget());
    if (box && box->isVisible()) {
      Act(box);
    } else if (++*waited < 1000) {
      return;
    } else {
      ADD_FAILURE() << "no message box";
    }
    poll->stop();
    poll->deleteLater();
    delete waited;
  });
  poll->start();
}

const QString VersionName = QStringLiteral("cv-setup-linux-x64.ver");
// A Wednesday.
const QDate Today(2026, 12, 16);

class ProgramUpdatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveProgram(QStringLiteral("openssl"))) GTEST_SKIP() << "openssl missing";
    TUpdateThread::IdleStep = 5;
    server = std::make_unique<HttpsTestServer>();
    ASSERT_GT(server->Port(), 0);
    dir = makeTempDir("updates");
    marker = dir + "/ran";
    // A "setup" that would leave a mark if anything ran it.
    setup = ("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8();
    Serve(VersionName, "6.5.0.0\r\n");
    Serve("cv-setup-linux-x64.loc", "cv-setup-linux-x64-6.5.0.sh\r\n");
    Serve("cv-setup-linux-x64-6.5.0.sh", setup);
    Serve("cv-setup-linux-x64-6.5.0.sha256",
          QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex());
    savedConfig = ConfigFileName;
    ConfigFileName = dir + "/Corvane.cfg";
    ProgramSettings.StartSettings.CheckUpdates = true;
    ProgramSettings.StartSettings.ProxySettings = TProxyParams();
    QDesktopServices::setUrlHandler("https", &urls, "Open");
    window = std::make_unique<QWidget>();
    updates = std::make_unique<TProgramUpdates>(frame, window.get());
    updates->BaseUrl = server->Url();
    updates->VersionFile = VersionName;
    updates->ProgramVersion = "6.4.2.0";
    updates->Ssl = TestCa::Get().Certs();
    updates->Today = [this] { return today; };
    updates->IsIdle = [] { return true; };
    updates->SelectDownloadFile = [this](const QString &, const QString &Name, QString &File) {
      offeredName = Name;
      if (saveAs.isEmpty()) return false;
      File = saveAs;
      return true;
    };
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("https");
    ConfigFileName = savedConfig;
  }

  void Serve(const QString &Name, const QByteArray &Data) {
    writeFile(server->Root() + "/" + Name, Data);
  }
  QString Config(const char *Section, const char *Key) const {
    return TMemIniFile(ConfigFileName).ReadString(Section, Key, QString());
  }

  // Runs a check and waits until its result has been handled. A dialog
  // nobody expected is closed after a few seconds and fails the test.
  void RunCheck(bool Weekly, bool Due = true) {
    QSignalSpy finished(updates.get(), &TProgramUpdates::CheckFinished);
    QTimer guard;
    guard.setInterval(3000);
    QObject::connect(&guard, &QTimer::timeout, [] {
      QWidget *w = QApplication::activeModalWidget();
      if (w && !qobject_cast<TDownload *>(w) && !qobject_cast<TShowMsgDialog *>(w)) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
      }
    });
    guard.start();
    if (Weekly)
      updates->AutoCheckForUpdate();
    else
      updates->CheckForUpdate();
    if (Due) {
      ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    }
    EXPECT_FALSE(updates->Busy());
  }

  std::unique_ptr<HttpsTestServer> server;
  QString dir, marker, savedConfig, saveAs, offeredName;
  QByteArray setup;
  QDate today = Today;
  UrlCatcher urls;
  TProgramFrame frame;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<TProgramUpdates> updates;
};

}  // namespace

TEST_F(ProgramUpdatesTest, WeeklyCheckRemembersNo) {
  frame.Updates.UpdateDay = 3;
  frame.Updates.LastUpdateCheck = Today.addDays(-7);
  bool noShown = false;
  OnNext<TUpdateDialog>([&noShown](TUpdateDialog *d) {
    EXPECT_EQ(d->laNotice->text().remove('\r'),
              "There is an update available to\nCorvane Version 6.5.0.0");
    noShown = d->btnNo->isVisible();
    Click(d, "btnNo");
  });
  RunCheck(true);
  EXPECT_TRUE(noShown);
  EXPECT_EQ(frame.Updates.LastCheckedVersion, "6.5.0.0");
  EXPECT_EQ(Config("Updates", "LastCheckedVersion"), "6.5.0.0");
  EXPECT_EQ(Config("Updates", "LastCheck"), LastCheckText(Today));

  // A week later the declined version is not offered again.
  today = Today.addDays(7);
  const qsizetype asked = server->Commands().size();
  RunCheck(true);
  EXPECT_EQ(server->Commands().mid(asked), QStringList{"/" + VersionName});
  EXPECT_EQ(Config("Updates", "LastCheck"), LastCheckText(today));
  // Not due again on the same day.
  RunCheck(true, false);
  EXPECT_EQ(server->Commands().size(), asked + 1);
  // "-noupdate" stops the weekly check, not the check on request, which
  // offers the declined version without "No".
  frame.Updates.UpdateCheck = false;
  today = Today.addDays(14);
  OnNext<TUpdateDialog>([&noShown](TUpdateDialog *d) {
    noShown = d->btnNo->isVisible();
    Click(d, "btnCancel");
  });
  RunCheck(false);
  EXPECT_FALSE(noShown);
  EXPECT_EQ(server->Commands().size(), asked + 2);
  EXPECT_TRUE(urls.Opened.isEmpty());
}

TEST_F(ProgramUpdatesTest, DownloadIsSavedNeverRun) {
  saveAs = dir + "/setup/new-version.sh";
  QDir().mkpath(dir + "/setup");
  QString question;
  OnNext<TUpdateDialog>([&question](TUpdateDialog *d) {
    EXPECT_TRUE(d->rbHashSha256->isChecked());
    OnNextBox([&question](TShowMsgDialog *Box) {
      question = MessageText(Box);
      Answer(Box, "&Yes");
    });
    Click(d, "btnOk");
  });
  RunCheck(false);
  EXPECT_EQ(offeredName, "cv-setup-linux-x64-6.5.0.sh");
  EXPECT_EQ(readFile(saveAs), setup);
  EXPECT_FALSE(QFileInfo(saveAs).permissions() &
               (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
  EXPECT_TRUE(question.startsWith("Download was successful!")) << question.toStdString();
  // The user is sent to the download page; the file is not started.
  EXPECT_EQ(urls.Opened, QStringList{ProductDownloadPageUrl()});
  EXPECT_FALSE(QFileInfo::exists(marker));
  EXPECT_EQ(frame.Updates.DownloadDir, dir + "/setup/");
  EXPECT_EQ(Config("Updates", "DownloadDir"), dir + "/setup/");
  EXPECT_EQ(Config("Updates", "LastCheckedVersion"), "6.5.0.0");
}

TEST_F(ProgramUpdatesTest, ForgedDownloadIsRemoved) {
  Serve("cv-setup-linux-x64-6.5.0.sha256",
        QCryptographicHash::hash("another file", QCryptographicHash::Sha256).toHex());
  saveAs = dir + "/setup/new-version.sh";
  QDir().mkpath(dir + "/setup");
  QString error;
  OnNext<TUpdateDialog>([&error](TUpdateDialog *d) {
    OnNextBox([&error](TShowMsgDialog *Box) {
      error = MessageText(Box);
      CloseBox(Box);
    });
    Click(d, "btnOk");
  });
  RunCheck(false);
  EXPECT_TRUE(error.contains("SHA256 verification failed!")) << error.toStdString();
  EXPECT_TRUE(QDir(dir + "/setup").entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(urls.Opened.isEmpty());
  // The offered version is recorded in the file, not in the running program.
  EXPECT_EQ(Config("Updates", "LastCheckedVersion"), "6.5.0.0");
  EXPECT_TRUE(frame.Updates.LastCheckedVersion.isEmpty());
}

TEST_F(ProgramUpdatesTest, NoUpdateAndPortable) {
  // The own version is the newest: said only on request.
  updates->ProgramVersion = "6.5.0.0";
  QString text;
  OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
    text = MessageText(Box);
    CloseBox(Box);
  });
  RunCheck(false);
  EXPECT_EQ(text, "There is no new update available!");

  // A portable installation is only offered the download page.
  updates->ProgramVersion = "6.4.2.0";
  frame.Options.IsPortable = true;
  OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
    text = MessageText(Box);
    Answer(Box, "&Yes");
  });
  const qsizetype asked = server->Commands().size();
  RunCheck(false);
  EXPECT_TRUE(text.endsWith("Download updated portable version as zip file?"));
  EXPECT_EQ(urls.Opened, QStringList{ProductDownloadPageUrl()});
  EXPECT_EQ(server->Commands().mid(asked), QStringList{"/" + VersionName});
  EXPECT_TRUE(offeredName.isEmpty());
}
