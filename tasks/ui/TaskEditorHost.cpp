#include "TaskEditorHost.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "Translation.h"

#include <QFileDialog>

TTaskEditorHost::~TTaskEditorHost() = default;

bool TTaskEditorHost::CanStartBackup() const { return false; }

TBuResult TTaskEditorHost::StartDirectBackup(TBackupForm &, QPoint, bool) { return brError; }

bool TTaskEditorHost::TaskSchedulerConnected() const { return false; }

bool TTaskEditorHost::PrinterAvailable() const { return false; }

void TTaskEditorHost::ShowVersionInfo(QScreen *) {}

bool TTaskEditorHost::SelectLogFile(QString &FileName) {
  const QString name = QFileDialog::getOpenFileName(
      nullptr, _("Load log"), GetLogDir(),
      SafeFormat(_("Log files (*.%s);;all (*)"), {QStringLiteral("log")}));
  if (name.isEmpty()) return false;
  FileName = name;
  return true;
}

bool TTaskEditorHost::ShowLogDialog(QPoint, qint32 &, QString &) { return false; }

bool TTaskEditorHost::HasLogDialog() const { return false; }

void TTaskEditorHost::CloseRunStatus() {}

bool TTaskEditorHost::CheckSchedule(const QString &) const { return false; }

TTaskEditorHost &DefaultTaskEditorHost() {
  static TTaskEditorHost host;
  return host;
}
