// The viewer's zip export. Kept apart from the rest of the viewer: the copy
// threads' stream classes and the INI classes cannot share a translation
// unit (both declare EStreamError and EWriteError).
#include "ShowMemo.h"

#include "ExtFileToolsBackup.h"
#include "FileErrors.h"
#include "ShowMessageDlg.h"

#include <QApplication>

bool TShowTextDialog::ExportToZip(const QString &ZipName) {
  // A zip archive of the one file, deflated, named as the file without
  // its folder; it takes the name ZipName only once it is complete.
  TWinCopyThread zip(TextName, ZipName, nullptr,
                     TCopyOptions{coZipCompress, coCompress, coOverwrite}, 512 * 1024);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  zip.Start();
  while (!zip.Done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    zip.WaitFor(1);
  }
  zip.WaitFor();
  QApplication::restoreOverrideCursor();
  if (zip.ErrorCode() == 0) return true;
  ShowErrorMsg(
      CopyErrorText(TextName, ZipName, zip.ErrorCode()) +
      (zip.SysErrorMsg().isEmpty() ? QString() : QStringLiteral("\r\n") + zip.SysErrorMsg()));
  return false;
}
