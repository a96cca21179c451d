#pragma once

// Viewing a file of a confirmation list, and comparing it with the file it
// would replace, in external programs. A stored copy that is packed,
// encrypted or a member of a zip archive is first made readable in a
// private folder (mode 0700) that lives until Cleanup; the programs are
// started from argument lists, never through a shell.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryDir;
class TEncryption;
class TFileTransferList;

class TFilePreview {
 public:
  TFilePreview();
  ~TFilePreview();

  QString ViewProg;  // empty: the desktop's program for the file
  QString CompProg;
  QString CompOpt;  // options after the two files, split as a command line
  QByteArray CryptPwd;
  int KeyMode = 0;

  // Asks for the password of an encrypted copy; false when cancelled.
  std::function<bool(const QString &Prompt, QByteArray &Password)> AskPassword;
  std::function<void(const QString &Text)> Error;
  // Starts Program with Args in WorkDir; the default starts it detached.
  std::function<bool(const QString &Program, const QStringList &Args, const QString &WorkDir)>
      Launch;

  bool CanView() const;
  bool CanCompare() const;

  // The readable file for the entry (Path) and the file it would replace
  // (Original); false when it cannot be shown (the reason was reported).
  bool Prepare(const TFileTransferList &List, int Entry, QString &Path, QString &Original);
  bool View(const TFileTransferList &List, int Entry);
  bool Compare(const TFileTransferList &List, int Entry);

  // The private folder of the readable copies; empty until one was made.
  QString Folder() const;
  // Deletes the folder with every copy made.
  void Cleanup();

 private:
  QString MakeFolder();
  // A plain name for the copy: the file-name part only, "." and ".." refused.
  static QString SafeName(const QString &Source);
  bool NeedPassword(const QString &Source);

  std::unique_ptr<QTemporaryDir> FFolder;
  std::unique_ptr<TEncryption> Decryption;
  QByteArray DecryptionPwd;
};
