// The viewer's zip export. Kept apart from the rest of the viewer: the copy
// threads' stream classes and the INI classes cannot share a translation
// unit (both declare EStreamError and EWriteError).
#include "TextViewer.h"

#include "ZipUtilsWrite.h"
#include "ShowMessageDlg.h"

#include <QApplication>
#include <QFileInfo>

bool TShowTextDialog::ExportToZip(const QString &ZipName) {
  // The file, deflated, named as it is without its folder, then the
  // directory; the archive takes the name ZipName only once it is complete.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString error;
  try {
    TZipWrite zip(ZipName, QFileInfo(TextName).absolutePath(), QByteArray(), 0, 512 * 1024);
    // The window repaints while a long text is packed.
    zip.OnIdle = [] { QApplication::processEvents(); };
    zip.AddFile(TextName, true);
    zip.WriteDirectory();
  } catch (const Exception &e) {
    error = e.Message();
  }
  QApplication::restoreOverrideCursor();
  if (error.isEmpty()) return true;
  ShowErrorMsg(error);
  return false;
}
