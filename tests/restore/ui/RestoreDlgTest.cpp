#include "RestoreDlg.h"

#include "DialogTypes.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

struct Fixture {
  TRestoreDialog Dlg;
  TFileSystem Fs = fsNtfs;
  QStringList Questions;
  int Answer = mrNo;
  QString SaveTo;

  Fixture() {
    Dlg.FileSystemOf = [this](const QString &) { return Fs; };
    Dlg.Ask = [this](const QString &text) {
      Questions << text;
      return Answer;
    };
    Dlg.ChooseSaveFile = [this](const QString &) { return SaveTo; };
  }
  void TickAll() {
    for (QCheckBox *c :
         {Dlg.cbCreationTime, Dlg.cbPermissions, Dlg.cbSummaries, Dlg.cbStreams, Dlg.cbJunctions})
      c->setChecked(true);
  }
};

}  // namespace

TEST(RestoreDlg, OptionStatesFollowTheFileSystemAndLayout) {
  struct Case {
    const char *name;
    TFileSystem fs;
    TRestoreLayout layout;
    bool ftp;
    bool creation, permissions, streams, summaries, junctions, securityCopies;
  } cases[] = {
      {"NTFS", fsNtfs, rlSeparate, false, true, true, true, true, true, true},
      {"ext4", fsExt4, rlSeparate, false, true, true, true, true, true, true},
      {"exFAT", fsExtFat, rlSeparate, false, true, false, false, false, true, true},
      {"FAT", fsFat, rlSeparate, false, true, false, false, false, true, true},
      {"network", fsRemote, rlSeparate, false, true, true, false, false, true, true},
      {"zip layout", fsNtfs, rlSingleZip, false, false, false, false, false, false, false},
      {"FTP", fsNtfs, rlSeparate, true, false, false, false, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Fs = c.fs;
    TRestoreTask t;
    t.Source = "/backup";
    t.RsFtp = c.ftp;
    f.Dlg.SetTask(t);
    f.TickAll();
    f.Dlg.SetRestoreMode(c.layout, true);
    EXPECT_EQ(f.Dlg.cbCreationTime->isEnabled(), c.creation);
    EXPECT_EQ(f.Dlg.cbPermissions->isEnabled(), c.permissions);
    EXPECT_EQ(f.Dlg.cbStreams->isEnabled(), c.streams);
    EXPECT_EQ(f.Dlg.cbSummaries->isEnabled(), c.summaries);
    EXPECT_EQ(f.Dlg.cbJunctions->isEnabled(), c.junctions);
    EXPECT_EQ(f.Dlg.gbBakFiles->isVisibleTo(&f.Dlg), c.securityCopies);
    // A box that becomes disabled is unticked.
    for (QCheckBox *box : {f.Dlg.cbCreationTime, f.Dlg.cbPermissions, f.Dlg.cbStreams,
                           f.Dlg.cbSummaries, f.Dlg.cbJunctions})
      if (!box->isEnabled()) {
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
      }
    EXPECT_EQ(f.Dlg.cbGz->isVisibleTo(&f.Dlg), c.layout == rlSeparate);
    EXPECT_EQ(f.Dlg.rbZipPerDir->isEnabled(), !c.ftp);
  }
}

TEST(RestoreDlg, LayoutSwitching) {
  Fixture f;
  TRestoreTask t;
  t.Source = "/backup/set/root.zip";
  t.Origin = true;
  t.RestMode = rlZipPerDir;
  f.Dlg.SetTask(t);
  EXPECT_EQ(f.Dlg.EditStatus(), esSaved);
  EXPECT_TRUE(f.Dlg.rbtSelect->isChecked());  // zip layouts restore into a chosen folder
  f.Dlg.rbSeparate->click();
  EXPECT_EQ(f.Dlg.Task().RestMode, rlSeparate);
  EXPECT_EQ(f.Dlg.cbSource->currentText(), "/backup/set");
  EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
  EXPECT_TRUE(f.Dlg.btSave->isEnabled());
  f.Dlg.SetRestoreMode(rlSingleZip, true);
  EXPECT_FALSE(f.Dlg.rbtOrigin->isVisibleTo(&f.Dlg));
}

TEST(RestoreDlg, AgeRuleAndTimeUnits) {
  Fixture f;
  f.Dlg.SetAgeMode(raOlderWeeks, true);
  EXPECT_TRUE(f.Dlg.rbOlder->isChecked());
  EXPECT_EQ(f.Dlg.cbTimeUnits->currentIndex(), 1);
  EXPECT_EQ(f.Dlg.pcAge->currentIndex(), 1);
  f.Dlg.cbTimeUnits->setCurrentIndex(3);
  emit f.Dlg.cbTimeUnits->activated(3);
  EXPECT_EQ(f.Dlg.Task().AgeMode, raOlderYears);
  f.Dlg.SetAgeMode(raNewerWeeks, true);
  f.Dlg.cbTimeUnits->setCurrentIndex(0);
  emit f.Dlg.cbTimeUnits->activated(0);
  EXPECT_EQ(f.Dlg.Task().AgeMode, raNewerDays);
  f.Dlg.rbSince->click();
  EXPECT_EQ(f.Dlg.Task().AgeMode, raSince);
  EXPECT_EQ(f.Dlg.pcAge->currentIndex(), 2);
  f.Dlg.rbAll->click();
  EXPECT_EQ(f.Dlg.pcAge->currentIndex(), 0);
  EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
}

TEST(RestoreDlg, OwnSettingsAreParkedWhileATaskIsLoaded) {
  QTemporaryDir dir;
  Fixture f;
  TRestoreTask own;
  own.Source = "/own/location";
  own.DestDir = "/own/dest";
  f.Dlg.SetTask(own);

  TRestoreTask task;
  task.Source = "/task/location";
  task.DestDir = "/task/dest";
  task.RestMode = rlSingleZip;
  task.Source = "/task/archive.zip";
  const QString file = dir.filePath("t.rsj");
  ASSERT_TRUE(WriteRestoreTaskFile(file, task));
  ASSERT_TRUE(f.Dlg.LoadTaskFile(file));
  EXPECT_EQ(f.Dlg.cbSource->currentText(), "/task/archive.zip");
  EXPECT_EQ(f.Dlg.Task().RestMode, rlSingleZip);
  EXPECT_TRUE(f.Dlg.windowTitle().contains("t"));
  EXPECT_EQ(f.Dlg.EditStatus(), esSaved);

  f.Dlg.reject();  // nothing changed: no question
  EXPECT_TRUE(f.Questions.isEmpty());
  EXPECT_FALSE(f.Dlg.LoadedTask());
  EXPECT_EQ(f.Dlg.cbSource->currentText(), "/own/location");
  EXPECT_EQ(f.Dlg.cbDest->currentText(), "/own/dest");
  EXPECT_EQ(f.Dlg.Task().RestMode, rlSeparate);
  EXPECT_EQ(f.Dlg.windowTitle(), "Restore files from backup");
}

TEST(RestoreDlg, SavePromptOnClose) {
  QTemporaryDir dir;
  const QString file = dir.filePath("new.rsj");
  struct Case {
    const char *name;
    int answer;
    bool closes, saved;
  } cases[] = {
      {"Cancel keeps the window", mrCancel, false, false},
      {"No closes without saving", mrNo, true, false},
      {"Yes saves", mrYes, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file);
    Fixture f;
    f.Answer = c.answer;
    f.SaveTo = file;
    f.Dlg.show();
    f.Dlg.cbSource->setEditText("/backup");
    f.Dlg.cbDest->setEditText("/somewhere");
    ASSERT_EQ(f.Dlg.EditStatus(), esChanged);
    f.Dlg.reject();
    EXPECT_EQ(f.Questions, QStringList({"Save restore task?"}));
    EXPECT_EQ(f.Dlg.isVisible(), !c.closes);
    EXPECT_EQ(QFile::exists(file), c.saved);
    if (c.saved) {
      TRestoreTask back;
      ASSERT_TRUE(ReadRestoreTaskFile(file, back));
      EXPECT_EQ(back.DestDir, "/somewhere");
    }
  }
}

TEST(RestoreDlg, ChoosingFtpAsksForItsSettings) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Fixture f;
    int asked = 0;
    f.Dlg.EditFtp = [&](TFtpParams &p) {
      ++asked;
      p.Host = "ftp.example.org";
      return ok;
    };
    f.Dlg.ChooseSourceKind(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.Dlg.Task().RsFtp, ok);  // cancelled: stays local
    EXPECT_EQ(f.Dlg.rbLocal->isChecked(), !ok);
    EXPECT_EQ(f.Dlg.cbResetArchive->isChecked(), ok);
    EXPECT_EQ(f.Dlg.Task().FtpPar.Host, ok ? "ftp.example.org" : "");
    EXPECT_EQ(f.Dlg.rbSingleZip->isEnabled(), !ok);
  }
}

TEST(RestoreDlg, DriveIdentifierGetsItsPlaceholder) {
  struct Case {
    const char *entered, *stored;
  } cases[] = {{"Drive", "Drive?"}, {"Drive-?", "Drive-?"}, {"", "?"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entered);
    Fixture f;
    f.Dlg.EditText = [&](const QString &, const QString &, QString &text) {
      text = c.entered;
      return true;
    };
    f.Dlg.EditDriveId();
    EXPECT_EQ(f.Dlg.Task().DriveId, c.stored);
    EXPECT_EQ(f.Dlg.EditStatus(), esSaved);  // not a change to save
  }
}
