/*
 * Checks how a stored file gets to an external viewer or comparison program. The preview unpacks a
 * packed or encrypted entry into a private folder and hands over the path of that copy, while a
 * plain file is handed over where it lies. The first tests go through the dialog's rows, with a
 * Launch hook that records the call instead of starting a program; the later ones call
 * TFilePreview directly on lists with zip members. The backups are made by the real gzip, zip and
 * 7z tools, so these must be installed, except that the 7z test skips itself.
 */
#include "ConfirmFilesDlg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QDateTime T0(QDate(2024, 5, 1), QTime(10, 0));

// A failed ASSERT leaves just this helper, not the calling test. The file is closed on return, so
// a tool started next sees all of its content.
void WriteFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// The arguments go to the program as a list, without a shell. False also covers a program that
// could not be started or did not end within QProcess's default waiting time.
bool RunTool(const QString &program, const QStringList &args, const QString &dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  return p.waitForFinished() && p.exitCode() == 0;
}

struct Launched {
  QString Program;
  QStringList Args;
};

// A backup folder with a gzip copy ("notes.txt.gz", made by gzip) and a zip
// archive with a member named "..", and the list a scan of it gives.
struct Fixture {
  // First member, so destroyed last: the folder is deleted after the dialog working in it is gone.
  QTemporaryDir Dir;
  TFileTransferList List;
  TConfirmFilesDialog Dlg;
  QList<Launched> Started;
  QStringList Messages;
  QString Original;

  Fixture() {
    Dlg.Message = [this](const QString &type, const QString &text) {
      Messages << type + ":" + text;
    };
    // True reports a successful start, so ViewRow and CompareRow take their normal way although
    // nothing runs.
    Dlg.Preview().Launch = [this](const QString &program, const QStringList &args,
                                  const QString &) {
      Started << Launched{program, args};
      return true;
    };
    const QString b = Dir.filePath("b");
    QDir().mkpath(b);
    WriteFile(b + "/notes.txt", "the stored text\n");
    // gzip replaces notes.txt by notes.txt.gz. EXPECT is used because ASSERT needs a function
    // returning void, which a constructor is not.
    EXPECT_TRUE(RunTool("gzip", {"notes.txt"}, b));
    WriteFile(b + "/plain.txt", "plain\n");
    // The space in the name shows later whether the path stays one argument.
    Original = Dir.filePath("orig notes.txt");
    WriteFile(Original, "the original text\n");
    List.AddItem("b", ftRoot, b, QString(), T0, 0, 0, 0, 0, false, false, false, true);
    List.AddItem(b, ftDir, b, QString(), T0, 0, 0, 0, 0, false, false, false, true);
    // The name is that of the original while the path ends in ".gz"; the first true marks the
    // entry as compressed. 16 is the length of the unpacked text.
    List.AddItem("notes.txt", ftFile, b + "/notes.txt.gz", Original, T0, 0, 0, 16, 40, true, false,
                 false, true);
    // The original lies in a folder that is not created, for the refused comparison.
    List.AddItem("plain.txt", ftFile, b + "/plain.txt", Dir.filePath("missing/plain.txt"), T0, 0, 0,
                 6, 6, false, false, false, true);
  }
  bool Prepare() {
    TConfirmListRequest r;
    r.Selected = List.Count();
    return Dlg.Prepare(r, List);
  }
  // Row of the name in the node shown, -1 if it is not there.
  int Row(const QString &name) const {
    for (int r = 0; r < int(Dlg.Rows().size()); ++r)
      if (List.Strings(Dlg.Rows()[r]) == name) return r;
    return -1;
  }
};

}  // namespace

// The private folder exists while the dialog is open, so its name, its permissions and the
// viewer's argument are collected during Execute and compared afterwards.
TEST(FilePreview, GzipCopyIsUnpackedIntoAPrivateFolderThatGoesWithTheDialog) {
  Fixture f;
  TConfirmListRequest r;
  r.Selected = f.List.Count();
  QString folder, shown;
  QFileDevice::Permissions perms;
  // Execute blocks until the dialog closes; the timer fires from its event loop, and the reject at
  // the end lets Execute return.
  QTimer::singleShot(0, &f.Dlg, [&] {
    ASSERT_TRUE(f.Dlg.ViewRow(f.Row("notes.txt")));
    folder = f.Dlg.Preview().Folder();
    perms = QFileInfo(folder).permissions();
    ASSERT_EQ(f.Started.size(), 1);
    shown = f.Started[0].Args.value(0);
    f.Dlg.reject();
  });
  EXPECT_FALSE(f.Dlg.Execute(r, f.List));
  // The copy was the stored file's name without ".gz", in the private folder.
  EXPECT_EQ(f.Started[0].Program, "xdg-open");
  EXPECT_EQ(shown, QDir(folder).filePath("notes.txt"));
  // Masks out everything but the owner's rights; the rest has to be empty.
  EXPECT_EQ(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                     QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  // Needed for the next check, which would also pass for an empty path.
  EXPECT_FALSE(folder.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(folder));  // removed when the dialog closed
}

// A plain file is passed where it lies, a packed one as an unpacked copy. The comparison gets the
// original, the copy and then the options.
TEST(FilePreview, ViewerAndComparisonGetArgumentLists) {
  Fixture f;
  ASSERT_TRUE(f.Prepare());
  const QString tool = f.Dir.filePath("tool");
  WriteFile(tool, "#!/bin/sh\n");
  f.Dlg.Preview().ViewProg = tool;
  f.Dlg.Preview().CompProg = tool;
  // Quotes group words and are removed, giving -L, "left side" and "--auto;rm". The semicolon is
  // an ordinary character, as no shell reads the line.
  f.Dlg.Preview().CompOpt = "-L \"left side\" --auto;rm";
  ASSERT_TRUE(f.Dlg.ViewRow(f.Row("plain.txt")));
  ASSERT_TRUE(f.Dlg.CompareRow(f.Row("notes.txt")));
  ASSERT_EQ(f.Started.size(), 2);
  EXPECT_EQ(f.Started[0].Args, QStringList({f.Dir.filePath("b/plain.txt")}));  // shown as it is
  const QString copy = QDir(f.Dlg.Preview().Folder()).filePath("notes.txt");
  EXPECT_EQ(f.Started[1].Program, tool);
  EXPECT_EQ(f.Started[1].Args, QStringList({f.Original, copy, "-L", "left side", "--auto;rm"}));
  QFile c(copy);
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  EXPECT_EQ(c.readAll(), "the stored text\n");
}

TEST(FilePreview, CompareWithoutOriginalIsRefused) {
  Fixture f;
  ASSERT_TRUE(f.Prepare());
  // A program is set, so the refusal can come from nothing but the absent original.
  f.Dlg.Preview().CompProg = "/bin/true";
  EXPECT_FALSE(f.Dlg.CompareRow(f.Row("plain.txt")));
  EXPECT_TRUE(f.Started.isEmpty());
  EXPECT_EQ(f.Messages, QStringList({"error:Original file not found: \"" +
                                     f.Dir.filePath("missing/plain.txt") + "\""}));
}

// The folder part of a member's name is dropped, so "sub/member.txt" lands directly in the private
// folder. A name that leaves ".." is refused.
TEST(FilePreview, ZipMemberKeepsOnlyItsBaseName) {
  Fixture f;
  const QString src = f.Dir.filePath("src");
  QDir().mkpath(src + "/sub");
  WriteFile(src + "/sub/member.txt", "member\n");
  // Run inside src, so the names start at "sub". With -r the folder itself becomes the first entry
  // and member.txt the second, hence position 1 below.
  ASSERT_TRUE(RunTool("zip", {"-q", "-r", f.Dir.filePath("a.zip"), "sub"}, src));
  TFileTransferList list;
  list.AddItem("b", ftRoot, f.Dir.path(), QString(), T0, 0, 0, 0, 0, false, false, false, true);
  // The members' entries hold no path of the archive; it stands in this one.
  list.AddItem("a.zip", ftZipName, f.Dir.filePath("a.zip"), QString(), T0, 0, 0, 0, 0, false, false,
               false, true);
  list.AddItem(f.Dir.path(), ftDir, f.Dir.path(), QString(), T0, 0, 0, 0, 0, false, false, false,
               true);
  // The member's name as the archive holds it, with its folder.
  const int entry = list.AddItem("member.txt", ftZipFile, "sub/member.txt", "/x/member.txt", T0, 0,
                                 1, 7, 7, false, true, false, true);
  // Same position and sizes as the real member, so that just the name differs.
  const int dots =
      list.AddItem("..", ftZipFile, "sub/..", "/x/..", T0, 0, 1, 7, 7, false, true, false, true);
  TFilePreview p;
  QString path, original;
  ASSERT_TRUE(p.Prepare(list, entry, path, original));
  EXPECT_EQ(path, QDir(p.Folder()).filePath("member.txt"));
  QFile m(path);
  ASSERT_TRUE(m.open(QIODevice::ReadOnly));
  EXPECT_EQ(m.readAll(), "member\n");
  EXPECT_FALSE(p.Prepare(list, dots, path, original));
  // Fetched before Cleanup, to have a path to look for afterwards.
  const QString folder = p.Folder();
  p.Cleanup();
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// A member encrypted by 7z (AES-256) next to one stored without password.
TEST(FilePreview, EncryptedMemberAsksAgainAfterAWrongPassword) {
  // The check comes first, before any files are made.
  if (!QFileInfo::exists("/usr/bin/7z")) GTEST_SKIP() << "7z is not installed";
  Fixture f;
  const QString src = f.Dir.filePath("src");
  QDir().mkpath(src);
  WriteFile(src + "/secret.txt", "for your eyes only\n");
  WriteFile(src + "/open.txt", "for everyone\n");
  const QString zip = f.Dir.filePath("enc.zip");
  // Two runs on one archive: the password applies to the first file alone, and the second is added
  // without one.
  ASSERT_TRUE(
      RunTool("7z", {"a", "-bd", "-tzip", "-mem=AES256", "-pright", zip, "secret.txt"}, src));
  ASSERT_TRUE(RunTool("7z", {"a", "-bd", "-tzip", zip, "open.txt"}, src));
  TFileTransferList list;
  list.AddItem("b", ftRoot, f.Dir.path(), QString(), T0, 0, 0, 0, 0, false, false, false, true);
  list.AddItem("enc.zip", ftZipName, zip, QString(), T0, 0, 0, 0, 0, false, false, false, true);
  list.AddItem(f.Dir.path(), ftDir, f.Dir.path(), QString(), T0, 0, 0, 0, 0, false, false, false,
               true);
  // 7z keeps its entries sorted by name: "open.txt" first.
  const int open = list.AddItem("open.txt", ftZipFile, "open.txt", "/x/open.txt", T0, 0, 0, 13, 13,
                                false, true, false, true);
  const int secret = list.AddItem("secret.txt", ftZipFile, "secret.txt", "/x/secret.txt", T0, 0, 1,
                                  19, 19, false, true, true, true);
  TFilePreview p;
  // Each prompt takes one answer away. Two are enough, because the later calls must not ask.
  QStringList answers{"wrong", "right"}, prompts, errors;
  p.AskPassword = [&](const QString &prompt, QByteArray &pwd) {
    prompts << prompt;
    pwd = answers.takeFirst().toUtf8();
    return true;
  };
  p.Error = [&errors](const QString &text) { errors << text; };
  QString path, original;
  EXPECT_FALSE(p.Prepare(list, secret, path, original));
  EXPECT_EQ(errors, QStringList({"The password entered for file:\r\nsecret.txt\r\nis invalid!"}));
  EXPECT_TRUE(p.CryptPwd.isEmpty());  // forgotten: the next attempt asks again
  ASSERT_TRUE(p.Prepare(list, secret, path, original));
  ASSERT_EQ(prompts.size(), 2);
  EXPECT_EQ(prompts[1], "To view encrypted file:\r\nsecret.txt\r\nrequires a password!");
  QFile s(path);
  ASSERT_TRUE(s.open(QIODevice::ReadOnly));
  EXPECT_EQ(s.readAll(), "for your eyes only\n");
  ASSERT_TRUE(p.Prepare(list, secret, path, original));
  EXPECT_EQ(prompts.size(), 2);  // remembered
  ASSERT_TRUE(p.Prepare(list, open, path, original));
  EXPECT_TRUE(p.CryptPwd.isEmpty());  // a plain member forgets it
  EXPECT_EQ(errors.size(), 1);
}
