#include "Uninstall.h"
#include "ProgramStart.h"

#include "CompanionRequests.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "FileUtils.h"
#include "InitProg.h"
#include "InstanceChannel.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "ProcessEnd.h"
#include "Registry.h"
#include "ShowMessageDlg.h"
#include "Translation.h"
#include "WinShell.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int EndWaitMs = 10000;

// The private temporary folder as GetProgramTempDir names it, without
// making it: the folder is only ever removed when it is this user's own
// folder (never the shared temporary folder it falls back to).
QString PrivateTempDir() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
    return AddTrailingDelimiter(runtime) + QStringLiteral("Cv/");
  return GetTempDir() + QStringLiteral("Cv-%1/").arg(geteuid());
}

bool OwnFolder(const QString &Dir) {
  struct stat st {};
  return lstat(EncodeFileName(QDir::cleanPath(Dir)).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid();
}

}  // namespace

TUninstallPaths UserUninstallPaths() {
  TUninstallPaths paths;
  // Without a known application-data folder the settings folder would be
  // the program's own: it is then not touched.
  if (!UserAppDataDir().isEmpty())
    paths.AppPath = AppDataSubDir(QStringLiteral("Corvane6/"), false);
  const QString documents = UserDocumentsDir();
  if (!documents.isEmpty())
    paths.JobDir = AddTrailingDelimiter(documents) + QStringLiteral("Corvane/");
  paths.StartupDir = GetStartupFolder();
  paths.TempDir = PrivateTempDir();
  return paths;
}

QStringList RemoveUserTraces(const TUninstallPaths &Paths, bool DelTasks, bool DelSettings) {
  QStringList errors;
  if (!Paths.StartupDir.isEmpty())
    for (const QString &name : AutostartEntryNames) {
      QFile entry(AddTrailingDelimiter(Paths.StartupDir) + name);
      if (entry.exists() && !entry.remove())
        errors << SafeFormat(_("Error deleting file: \"%s\""), {entry.fileName()});
    }
  const auto removeFolder = [&](const QString &Dir) {
    if (Dir.isEmpty() || !QFileInfo(Dir).isDir()) return;
    if (!DeleteDirTree(Dir, true))
      errors << SafeFormat(_("Error deleting directory: \"%s\""), {Dir});
  };
  if (DelTasks) removeFolder(Paths.JobDir);
  if (DelSettings) removeFolder(Paths.AppPath);
  // A failure here is of no concern: the folder is temporary.
  if (!Paths.TempDir.isEmpty() && OwnFolder(Paths.TempDir)) DeleteDirTree(Paths.TempDir, true);
  TRegistry registry;
  if (registry.KeyExists(QStringLiteral("Software\\Corvane6")) &&
      !registry.DeleteKey(QStringLiteral("Software\\Corvane6")))
    errors << SafeFormat(_("Error deleting file: \"%s\""),
                         {TRegistry::RootFileName(TRegRoot::CurrentUser)});
  return errors;
}

QString PackageRemovalText(TTraceOutcome Tasks, TTraceOutcome Settings) {
  // The box says what happened to the user's files: only what was ticked
  // was deleted, and only what is gone counts as removed.
  const QString tasks = Tasks == TTraceOutcome::Removed ? _("Your backup tasks have been removed.")
                        : Tasks == TTraceOutcome::Left
                            ? _("Your backup tasks could not all be removed.")
                            : _("Your backup tasks have been kept.");
  const QString settings =
      Settings == TTraceOutcome::Removed ? _("Your settings have been removed.")
      : Settings == TTraceOutcome::Left  ? _("Your settings could not all be removed.")
                                         : _("Your settings and log files have been kept.");
  return tasks + u' ' + settings + QStringLiteral("\r\n\r\n") +
         _("The programs of Corvane belong to the package manager of your system: remove the "
           "package \"corvane\" there, for example with \"sudo apt remove corvane\".");
}

UninstallWindow::UninstallWindow(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(_("Uninstall Corvane"));
  // The program has no "-dark": it follows the desktop where the suite's
  // configuration says so.
  ApplyCompanionLook(false);
  Paths = UserUninstallPaths();
  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel(_("Uninstall Corvane and all associated utility programs"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  cbDelTasks = new QCheckBox(_("Delete all existing Corvane tasks"), this);
  cbDelSettings = new QCheckBox(_("Delete all Corvane settings and log files"), this);
  layout->addWidget(cbDelTasks);
  layout->addWidget(cbDelSettings);
  auto *buttons = new QDialogButtonBox(this);
  UninstBtn = buttons->addButton(_("Uninstall"), QDialogButtonBox::AcceptRole);
  CancelBtn = buttons->addButton(_("Cancel"), QDialogButtonBox::RejectRole);
  UninstBtn->setDefault(true);
  layout->addWidget(buttons);
  connect(UninstBtn, &QPushButton::clicked, this, [this] {
    if (Uninstall()) accept();
  });
  // Esc and the close box reject as well: nothing is deleted.
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool UninstallWindow::Uninstall() {
  QString error;
  switch (EndMainProgram(EndWaitMs, &error)) {
    case TMainProgramEnd::NotRunning: break;
    case TMainProgramEnd::Ended:
      ShowInfoMsg(QStringLiteral("Corvane|") + _("Corvane was terminated!"), 5);
      break;
    case TMainProgramEnd::Refused:
    case TMainProgramEnd::Failed:
      ShowErrorMsg(QStringLiteral("Corvane|") +
                   SafeFormat(_("Corvane could not be terminated!\r\n%s"), {error}));
      return false;
  }
  // Held until the traces are gone, so that no main program starts and
  // writes its settings again in the meantime.
  TFileLock instance(InstancePaths(MainInstanceName).InstanceLock);
  instance.Acquire(0);
  const bool delTasks = cbDelTasks->isChecked();
  const bool delSettings = cbDelSettings->isChecked();
  for (const QString &failure : RemoveUserTraces(Paths, delTasks, delSettings))
    ShowErrorMsg(failure);
  const auto outcome = [](bool Ticked, const QString &Dir) {
    if (!Ticked) return TTraceOutcome::Kept;
    return QFileInfo::exists(Dir) ? TTraceOutcome::Left : TTraceOutcome::Removed;
  };
  ShowInfoMsg(
      windowTitle() + QLatin1Char('|') +
      PackageRemovalText(outcome(delTasks, Paths.JobDir), outcome(delSettings, Paths.AppPath)));
  return true;
}
