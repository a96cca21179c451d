/*
 * Supplies the unattended answers of the interface: status calls do nothing, the scan is never
 * cancelled, a password query is refused, and the file list is confirmed with every entry ticked.
 */
#include "RestoreUi.h"

#include "CvFileList.h"

TRestoreUi::~TRestoreUi() = default;

void TRestoreUi::OpenScanWindow(const QString &) {}
void TRestoreUi::SetScanLine(int, const QString &) {}
bool TRestoreUi::ScanCancelled() { return false; }
void TRestoreUi::CloseScanWindow() {}
bool TRestoreUi::QueryPassword(const QString &, const QString &, QString &) { return false; }
void TRestoreUi::ShowInfo(const QString &) {}

bool TRestoreUi::ConfirmFileList(const TConfirmListRequest &, TFileTransferList &List) {
  for (int i = 0; i < List.Count(); ++i) List.SetSelected(i, true);
  return true;
}
