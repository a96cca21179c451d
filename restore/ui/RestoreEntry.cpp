/*
 * Gives the program one restore window and one confirmation window, each made on first use, and
 * lets a restore run on another thread put its questions to the user through them. Both windows
 * are deleted on aboutToQuit, while the application object still exists, and their pointers are
 * cleared. The hooks set from outside are stored and also applied to a window that already exists,
 * so they may be set before or after its first use.
 */
#include "RestoreEntry.h"

#include "BackupConsts.h"
#include "ConfirmFilesDlg.h"
#include "PwdDlg.h"
#include "RestoreDlg.h"
#include "ShowMessageDlg.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace {

std::unique_ptr<TRestoreWindowUi> UiInstance;
TRestoreDialog *DialogInstance = nullptr;
TConfirmFilesDialog *ConfirmInstance = nullptr;
std::function<bool(QString &, QString &, QString &)> ProgramsEditor;
std::function<void(TRestoreDialog &)> DialogSetup;

// Runs Work on the GUI thread and waits for it.
template <class F>
void OnGuiThread(F Work) {
  QCoreApplication *app = QCoreApplication::instance();
  // On the GUI thread Work has to run directly, because a blocking queued call to the caller's own
  // thread would deadlock. From another thread the call returns only after Work has run, which is
  // why the callers may capture their locals by reference.
  if (!app || QThread::currentThread() == app->thread())
    Work();
  else
    QMetaObject::invokeMethod(app, Work, Qt::BlockingQueuedConnection);
}

}  // namespace

bool TRestoreWindowUi::QueryPassword(const QString &Title, const QString &Prompt,
                                     QString &Password) {
  bool ok = false;
  OnGuiThread([&] { ok = InputPasswordAt(QPoint(-1, -1), Title, Prompt, Password); });
  return ok;
}

void TRestoreWindowUi::ShowInfo(const QString &Text) {
  OnGuiThread([&] { ShowInfoMsg(Text); });
}

bool TRestoreWindowUi::ConfirmFileList(const TConfirmListRequest &Request,
                                       TFileTransferList &List) {
  bool yes = false;
  // The dialog is fetched inside the lambda so that a first use also creates the widget on the GUI
  // thread.
  OnGuiThread([&] { yes = ConfirmFilesDialog()->Execute(Request, List); });
  return yes;
}

TRestoreWindowUi *RestoreWindowUi() {
  if (!UiInstance) UiInstance = std::make_unique<TRestoreWindowUi>();
  return UiInstance.get();
}

TRestoreDialog *RestoreDialog() {
  if (!DialogInstance) {
    DialogInstance = new TRestoreDialog;
    // Closing only hides the window; if it deleted the object, DialogInstance would be left
    // dangling.
    DialogInstance->setAttribute(Qt::WA_DeleteOnClose, false);
    DialogInstance->Init(ProgramSettingsFile());
    if (DialogSetup) DialogSetup(*DialogInstance);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
      delete DialogInstance;
      DialogInstance = nullptr;
    });
  }
  return DialogInstance;
}

void SetRestoreDialogSetup(std::function<void(TRestoreDialog &Dialog)> Setup) {
  DialogSetup = std::move(Setup);
  if (DialogInstance && DialogSetup) DialogSetup(*DialogInstance);
}

bool RestoreDialogMade() { return DialogInstance != nullptr; }

QString ProgramSettingsFile() {
  return SettingsFileName.isEmpty() ? ProgramIniName : SettingsFileName;
}

void ResetRestoreDialogPos() {
  if (DialogInstance) DialogInstance->ResetPosition();
}

void SaveRestoreSettings() {
  if (!DialogInstance) return;
  DialogInstance->SaveToIni();
  // Written once at the end: not again when the window goes.
  DialogInstance->ForgetSettingsFile();
}

TConfirmFilesDialog *ConfirmFilesDialog() {
  if (!ConfirmInstance) {
    ConfirmInstance = new TConfirmFilesDialog;
    ConfirmInstance->Init(ProgramSettingsFile());
    ConfirmInstance->EditExternalPrograms = ProgramsEditor;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
      delete ConfirmInstance;
      ConfirmInstance = nullptr;
    });
  }
  return ConfirmInstance;
}

void SetExternalProgramsEditor(std::function<bool(QString &, QString &, QString &)> Editor) {
  ProgramsEditor = Editor;
  if (ConfirmInstance) ConfirmInstance->EditExternalPrograms = Editor;
}

QString NewRestoreTask(const QString &BuTask) {
  TRestoreDialog *d = RestoreDialog();
  d->SetNewTask(RestoreTaskFromBackupTask(BuTask), BuTask);
  d->exec();
  // By now done() has cleared the current task name, so the result comes from the copy it took
  // before that.
  return d->LastTaskFile();
}

QString EditRestoreTask(const QString &RestFile) {
  TRestoreDialog *d = RestoreDialog();
  // After a failed load the window is not shown, and the caller gets an empty name.
  if (!d->LoadTaskFile(RestFile)) return QString();
  d->exec();
  return d->LastTaskFile();
}
