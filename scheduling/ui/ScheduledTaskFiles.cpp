/*
 * Runs the file dialogs for saving a task definition as XML and for picking one to import. Both
 * directions build their dialog in NewDialog and then set the accept mode; only the export touches
 * the file itself.
 */
#include "ScheduledTaskFiles.h"

#include "EditFileListDlg.h"
#include "ExtSysUtils.h"
#include "PathUtils.h"
#include "ShowMessageDlg.h"
#include "TaskXml.h"
#include "Translation.h"
#include "WinTaskScheduler.h"

#include <QFileDialog>

namespace {

// Builds label and pattern pairs divided by bars, untranslated "XML files|*.xml|all|*.*", which
// FileDialogNameFilters turns into Qt's form.
QString XmlFilter() {
  return SafeFormat(_("XML files|*.%s"), {QStringLiteral("xml")}) + QLatin1Char('|') + _("all|*.*");
}

// The file dialog of both directions: the suite's own (not the desktop's),
// so that it looks and behaves alike everywhere.
QFileDialog *NewDialog(QWidget *Parent, const QString &Title, const QString &Dir) {
  auto *dialog = new QFileDialog(Parent, Title, Dir);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setNameFilters(FileDialogNameFilters(XmlFilter()));
  return dialog;
}

}  // namespace

bool ExportScheduledTask(QWidget *Parent, TWinRegisteredTask *Task, const QString &Dir) {
  if (!Task) return false;
  // Deletes the dialog on every way out, although it also has a parent.
  std::unique_ptr<QFileDialog> dialog(NewDialog(Parent, _("Export Scheduled Task to file"), Dir));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  // Appended when the user types a name without a suffix.
  dialog->setDefaultSuffix(QStringLiteral("xml"));
  dialog->selectFile(Task->TaskName() + QStringLiteral(".xml"));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  const QString file = dialog->selectedFiles().first();
  QString error;
  try {
    // Failure comes either as false with error filled or as an exception; both end in the one
    // message below.
    if (WriteTaskXmlFile(file, Task->Xml(), false, &error)) return true;
  } catch (const Exception &e) {
    error = e.Message();
  }
  ShowErrorMsg(SafeFormat(_("Could not write \"%s\": %s"), {file, error}));
  return false;
}

QString SelectScheduledTaskFile(QWidget *Parent, const QString &Dir) {
  std::unique_ptr<QFileDialog> dialog(NewDialog(Parent, _("Import Scheduled Task from file"), Dir));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
  return dialog->selectedFiles().first();
}
