#include "ZipArchiveScan.h"

#include "RestoreScan.h"
#include "RestoreTask.h"
#include "RestoreUi.h"

#include <QDir>
#include <QFileInfo>

ZipArchiveScan::ZipArchiveScan(TRestoreUi *Ui)
    : List(std::make_unique<TFileTransferList>()), FUi(Ui) {}

ZipArchiveScan::~ZipArchiveScan() = default;

ZipLoadResult ZipArchiveScan::Load(const QString &FileName, bool PerDirectory) {
  const QFileInfo info(FileName);
  Folder = info.path();
  QString name = info.fileName();
  CryptPwd.clear();
  KeyMode = 0;
  FileCount = 0;
  Errors.clear();
  Tree.reset();
  List = std::make_unique<TFileTransferList>();

  // Everything is listed and selected: the page chooses, and the overwrite
  // rule is asked when a file is written.
  TRestoreTask task;
  task.Overwrite = owAll;
  TRestoreScan scan(task, *List);
  scan.Ui = FUi;
  scan.Caption = Caption;

  const int check = scan.CheckZipNamePassword(Folder, name);
  KeyMode = scan.KeyMode;
  if (check == 3) return ZipLoadResult::NoArchive;
  if (check != 1) return ZipLoadResult::PasswordCancelled;

  if (PerDirectory) {
    scan.ScanZipDirs(Folder, name, QString(), QString());
    TRestoreScan::SelectNewestEntries(*List);
  } else {
    // A mask (the program's "zip" start names "*.zip") stands for the
    // first archive it matches.
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
      name = QDir(Folder).entryList({name}, QDir::Files, QDir::Name).value(0, name);
    scan.ScanZipArchive(Folder, name, QString());
  }
  CryptPwd = scan.CryptPwd;
  KeyMode = scan.KeyMode;
  FileCount = scan.Counters.Selected;
  Errors = scan.Errors;
  if (scan.Stopped()) return ZipLoadResult::Cancelled;
  Tree = std::make_unique<ZipSelection>(*List);
  return ZipLoadResult::Loaded;
}
