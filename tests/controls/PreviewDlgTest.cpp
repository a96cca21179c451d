/*
 * Checks the preview list of a backup selection: which rows appear, how they are worded, how the
 * search moves and how the window size is kept. The shared list mixes directories and files. A
 * directory starts with "*" if selected or "#" if left out and carries its number of files; a file
 * starts with a blank and holds name, time and size separated by "|". PreviewBackupFiles blocks
 * until the window closes, so a handler registered before it does the checking.
 */
#include "BackupConsts.h"
#include "DialogDriverHelpers.h"
#include "IniFileUtils.h"
#include "IconButtons.h"
#include "PreviewDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

using namespace DialogDriver;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A selection as the task editor's scan writes it.
const TPreviewList kList = {
    {QStringLiteral("*./docs"), 2},
    {QStringLiteral(" letter.txt|2024-01-02 10:00|1.00 KiB"), 0},
    {QStringLiteral(" Notes ABC.odt|2024-01-03 11:00|12.0 KiB"), 0},
    {QStringLiteral("*./empty"), 0},
    {QStringLiteral("#./cache"), 0},
    {QStringLiteral("*./music"), 1},
    {QStringLiteral(" song.mp3|2024-02-01 09:30|3.50 MiB"), 0},
};

// Reads the rows through the view's model, so it returns what is displayed after the directory
// choice and not the raw list.
QStringList Column(const TShowFilePreview *d, int Column) {
  QStringList r;
  const QAbstractItemModel *m = d->lvwFiles->model();
  for (int i = 0; i < m->rowCount(); ++i) r << m->index(i, Column).data().toString();
  return r;
}

// Gives -1 when no row is current.
int CurrentRow(const TShowFilePreview *d) { return d->lvwFiles->currentIndex().row(); }

// The ids are 0 for all, 1 for only selected and 2 for only not empty. A click goes the way of the
// user's input, so the list is rebuilt.
void Choose(TShowFilePreview *d, int Id) { d->rgDirsButtons->button(Id)->click(); }

}  // namespace

TEST(ShowFilePreview, RowsByDirectoryChoice) {
  OnNext<TShowFilePreview>([](TShowFilePreview *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Preview of backup selection"));
    EXPECT_EQ(d->lblHint1->text(), QStringLiteral("3 files in 3 directories"));
    EXPECT_TRUE(d->rgDirs->isVisible());
    EXPECT_EQ(d->rgDirsButtons->checkedId(), 1);  // "Only selected"
    EXPECT_EQ(Column(d, 0), (QStringList{"./docs", "letter.txt", "Notes ABC.odt", "./empty",
                                         "./music", "song.mp3"}));
    // The number of files is put into words: 2 gives "2 files", 1 gives "1 file" and 0 gives "No
    // files".
    EXPECT_EQ(Column(d, 1), (QStringList{"2 files", "2024-01-02 10:00", "2024-01-03 11:00",
                                         "No files", "1 file", "2024-02-01 09:30"}));
    EXPECT_EQ(Column(d, 2), (QStringList{"", "1.00 KiB", "12.0 KiB", "", "", "3.50 MiB"}));
    EXPECT_EQ(d->lvwFiles->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Modified"));
    Choose(d, 0);  // all: the left-out directory too
    // Four directories and three files.
    EXPECT_EQ(d->FileCount(), 7);
    // Row 4 is "./cache", which this choice puts between "./empty" and "./music".
    EXPECT_EQ(d->lvwFiles->model()->index(4, 1).data().toString(), QStringLiteral("excluded"));
    Choose(d, 2);  // only not empty: the empty and the left-out directory go, files stay
    EXPECT_EQ(Column(d, 0),
              (QStringList{"./docs", "letter.txt", "Notes ABC.odt", "./music", "song.mp3"}));
    // Maps a displayed row to its place in the list: "./music" is in row 3 but is entry 5, as
    // entries 3 and 4 are filtered out.
    EXPECT_EQ(d->EntryOfRow(3), 5);
    Click(d, "OKBtn");
  });
  PreviewBackupFiles(QStringLiteral("Preview of backup selection"), QStringLiteral("/home/u"),
                     QStringLiteral("3 files in 3 directories"), {}, kList);
}

TEST(ShowFilePreview, OptionsSetTheChoiceAndTheTexts) {
  OnNext<TShowFilePreview>([](TShowFilePreview *d) {
    // poNoDirSel takes the choice away from the user and fixes it at "only not empty"; poShowCrTm
    // changes the heading of the time column.
    EXPECT_FALSE(d->rgDirs->isVisible());
    EXPECT_EQ(d->rgDirsButtons->checkedId(), 2);
    EXPECT_EQ(Column(d, 0),
              (QStringList{"./docs", "letter.txt", "Notes ABC.odt", "./music", "song.mp3"}));
    EXPECT_EQ(d->lvwFiles->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Created"));
    Click(d, "OKBtn");
  });
  PreviewBackupFiles(QStringLiteral("T"), QStringLiteral("/b"), QString(),
                     TPreviewOptions{poNoDirSel, poShowCrTm}, kList);
  OnNext<TShowFilePreview>([](TShowFilePreview *d) {
    EXPECT_TRUE(d->rgDirs->isVisible());
    // Here poNotEmpty preselects the same choice but leaves it open to change. poExclude turns the
    // wording round, so the "#" directory reads "not excluded".
    EXPECT_EQ(d->rgDirsButtons->checkedId(), 2);
    Choose(d, 0);
    EXPECT_EQ(d->lvwFiles->model()->index(4, 1).data().toString(), QStringLiteral("not excluded"));
    Key(d, Qt::Key_Escape);
  });
  PreviewBackupFiles(QStringLiteral("T"), QStringLiteral("/b"), QString(),
                     TPreviewOptions{poExclude, poNotEmpty}, kList);
}

TEST(ShowFilePreview, Search) {
  OnNext<TShowFilePreview>([](TShowFilePreview *d) {
    d->edSearch->setText(QStringLiteral("abc"));
    Click(d, "btSearch");
    // Rows count from 0 under the default choice: the two entries before it are "./docs" and
    // "letter.txt".
    EXPECT_EQ(CurrentRow(d), 2);  // "Notes ABC.odt", ignoring case
    // No row after 2 contains "abc", so the next search opens a message box; its handler has to be
    // waiting before the click.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("No more matches found!"));
      CloseBox(box);
    });
    Click(d, "btSearchNext");
    // "Find" starts at the top again; masks with an extension find files.
    d->edSearch->setText(QStringLiteral("*.MP3"));
    Click(d, "btSearch");
    // The mask is compared without regard to case, so "*.MP3" finds "song.mp3".
    EXPECT_EQ(CurrentRow(d), 5);
    d->edSearch->setText(QStringLiteral("./*"));
    Click(d, "btSearch");
    EXPECT_EQ(CurrentRow(d), 0);
    Click(d, "btSearchNext");
    EXPECT_EQ(CurrentRow(d), 3);
    Click(d, "OKBtn");
  });
  PreviewBackupFiles(QStringLiteral("T"), QStringLiteral("/b"), QString(), {}, kList);

  // An empty list: no rows, and a search finds nothing.
  OnNext<TShowFilePreview>([](TShowFilePreview *d) {
    EXPECT_EQ(d->lvwFiles->model()->rowCount(), 0);
    // With no rows the search must still end in the message and not in a current row.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("No more matches found!"));
      CloseBox(box);
    });
    Click(d, "btSearch");
    Click(d, "OKBtn");
  });
  PreviewBackupFiles(QStringLiteral("T"), QStringLiteral("/b"), QString(), {}, TPreviewList());
}

TEST(ShowFilePreview, GeometryInTheSettingsFile) {
  const QString d = TestEnv::makeTempDir();
  const QString ini = d + QStringLiteral("/settings.ini");
  TestEnv::writeFile(ini, "[Preview]\nTop=120\nLeft=140\nHeight=333\nWidth=555\n");
  // The settings file name is global, so it is saved here and put back once the window has closed.
  const QString saved = SettingsFileName;
  SettingsFileName = ini;
  OnNext<TShowFilePreview>([](TShowFilePreview *w) {
    // The file lists the height first, QSize takes the width first.
    EXPECT_EQ(w->size(), QSize(555, 333));
    // The new size is written when the window closes, which is why the file is opened after the
    // call.
    w->resize(600, 380);
    Click(w, "OKBtn");
  });
  PreviewBackupFiles(QStringLiteral("T"), QStringLiteral("/b"), QString(), {}, kList);
  SettingsFileName = saved;
  const TMemIniFile file(ini);
  // The default of 0 differs from the expected number, so a missing entry fails the check.
  EXPECT_EQ(file.ReadInteger(QStringLiteral("Preview"), QStringLiteral("Width"), 0), 600);
  EXPECT_EQ(file.ReadInteger(QStringLiteral("Preview"), QStringLiteral("Height"), 0), 380);

  // Only the first name counts.
  TShowFilePreview p;
  // A null name does not count as the first one: the file named next still sets the size, and the
  // third name is ignored.
  p.Init(QString());
  p.Init(ini);
  p.Init(d + QStringLiteral("/other.ini"));
  EXPECT_EQ(p.size(), QSize(600, 380));
}
