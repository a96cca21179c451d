/*
 * Turns the program's arguments into a start page, a source and a list of files. One pass first
 * collects the options and the file names, so "-path:" also works on names standing before it. The
 * source is then worked out from the files, or from the base folder when there are none.
 */
#include "RestoreCommandLine.h"

#include "ExtFileTools.h"
#include "PathUtils.h"
#include "RestoreHelpers.h"
#include "RestoreOptions.h"
#include "StringUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A folder, or a place inside an existing zip archive.
bool IsExistingSource(const QString &Path) {
  if (QFileInfo(Path).isDir()) return true;
  QString archive = Path, inner;
  return ParseZipPath(archive, inner) && QFileInfo(archive).isFile();
}

}  // namespace

TRestoreCommandLine ParseRestoreCommandLine(const QStringList &Args) {
  TRestoreCommandLine c;
  // Set before the options are read, so that "-dir" or "-sched" can replace it; even "-dark" alone
  // gives rpFiles.
  if (!Args.isEmpty()) c.Mode = rpFiles;
  QString base;
  QStringList files;
  for (const QString &arg : Args) {
    QString name;
    if (!IsCommandLineOption(arg, &name)) {
      files << arg;
      continue;
    }
    QString value;
    switch (MatchOptionTable<TRestoreOption>(name, RestoreOptions(), &value)) {
      case TRestoreOption::Dir: c.Mode = rpDirectory; break;
      case TRestoreOption::Sched: c.Mode = rpSchedule; break;
      case TRestoreOption::Zip: c.ZipMode = true; break;
      case TRestoreOption::Path: base = value; break;
      case TRestoreOption::Dark: c.Dark = true; break;
      case TRestoreOption::None: break;
    }
  }
  if (!files.isEmpty()) {
    const auto expand = [&](const QString &File) {
      return base.isEmpty() ? QFileInfo(File).absoluteFilePath()
                            : ExpandRelativePath(AddTrailingDelimiter(base), File);
    };
    const QString first = expand(files.first());
    // Only the first file is looked at. With "-path:/b" and "x.gz", Source becomes "/b" and Files
    // holds "x.gz".
    if (IsZipFile(first)) {
      c.ZipMode = true;
      c.ZipArchive = first;
    } else {
      c.Source = QFileInfo(first).absolutePath();
      // The other start pages take the folder alone and ignore the names.
      if (c.Mode == rpFiles)
        for (const QString &f : files) c.Files << QFileInfo(expand(f)).fileName();
    }
  } else if (!base.isEmpty() && c.ZipMode && QFileInfo(base).isDir()) {
    c.ZipArchive = AddTrailingDelimiter(QDir::cleanPath(QFileInfo(base).absoluteFilePath())) +
                   QStringLiteral("*.zip");
  } else if (!base.isEmpty() && IsExistingSource(base)) {
    c.Source = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
  }
  return c;
}
