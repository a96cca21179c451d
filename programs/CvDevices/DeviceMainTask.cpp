// Task files, the settings file, the backup run and the synchronisation of
// TMainForm.
#include "DeviceMain.h"

#include "CvUtils.h"
#include "ConfirmFilesDlg.h"
#include "CvUtilsUi.h"
#include "DeviceBackupSync.h"
#include "DeviceTaskFile.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "FilterDlg.h"
#include "IconButtons.h"
#include "ListUtilsUi.h"
#include "PathUtils.h"
#include "PortableDeviceUtils.h"
#include "PortableDeviceUtilsContent.h"
#include "RestoreEntry.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextBlock>
#include <QTreeWidget>

namespace {

QPoint Below(const QWidget *Button) { return Button->mapToGlobal(QPoint(0, Button->height())); }

}  // namespace

// ================================================================ the log

void TMainForm::AddLogLine(const QString &Text, int Indent) {
  meProgress->appendPlainText(BlankString(Indent) + Text);
}

void TMainForm::ShowLastDir(const QString &Text) { edLastDir->setText(Text); }

void TMainForm::ShowFileCount(const QString &Text) { edFileCount->setText(Text); }

// The run calls this while it works, so the window keeps painting and clicks are handled in the
// middle of it. That is why RunBackup and bbCleanupClick lock the controls with SetBusy first.
void TMainForm::ProcessEvents() { QCoreApplication::processEvents(); }

// Writes the progress log to the log file of the task. QSaveFile replaces the old file only in
// commit(), so a failed write leaves the former log in place.
bool TMainForm::SaveLogFile() {
  QSaveFile file(DeviceTaskLogName(SettingsDir, TaskName));
  if (!file.open(QIODevice::WriteOnly)) return false;
  // These three bytes are the UTF-8 byte order mark, by which editors recognise the encoding.
  QByteArray bytes("\xEF\xBB\xBF");
  for (QTextBlock block = meProgress->document()->begin(); block.isValid(); block = block.next())
    bytes += block.text().toUtf8() + '\n';
  file.write(bytes);
  // commit() also reports an error of the write before it, so the result of write() needs no check
  // of its own.
  return file.commit();
}

// ================================================================ settings file

void TMainForm::ReadSettingsFile() {
  // The values start as a copy of the present settings, so whatever the reader does not set keeps
  // its value when the copy is written back below.
  TDeviceProgramSettings values;
  values.Settings = Settings;
  try {
    ReadDeviceProgramSettings(IniName, values);
    LoadHistoryCombo(IniName, QStringLiteral("Destination"), edDestDir, -1, false);
  } catch (const Exception &e) {
    // An unreadable file leaves the defaults.
    AddLogLine(QStringLiteral("  *** ") + e.Message(), 0);
  }
  Settings = values.Settings;
  // The window moves only when both coordinates are zero or more. A stored position such as
  // (-1200, 80) is passed over and the window stays where it is.
  if (values.Position.x() >= 0 && values.Position.y() >= 0) move(values.Position);
  InitFilterDialog(IniName, QStringLiteral("FileFilter"));
}

void TMainForm::WriteSettingsFile() {
  // Settings may lag behind the controls, so they are read first. The history is brought up to
  // date before it is saved for the same reason.
  ControlsToSettings();
  UpdateComboHistory(edDestDir);
  TDeviceProgramSettings values;
  values.Position = pos();
  values.Settings = Settings;
  try {
    WriteDeviceProgramSettings(IniName, values);
    SaveHistoryCombo(IniName, QStringLiteral("Destination"), true, edDestDir, -1, false);
  } catch (const Exception &e) {
    ShowErrorMsg(ProgVersName + QLatin1Char('|') + e.Message());
  }
}

// ================================================================ tasks

void TMainForm::SetEditStatus(TEditStatus Status) {
  if (TaskName.isEmpty()) return;
  EditStatus = Status;
  bbSave->setEnabled(Status == esChanged);
}

// Shows the open device and reads its content. ShowDeviceInfo comes first because it sets
// ShownDeviceName, which the log line uses.
bool TMainForm::ReadDevice() {
  if (!Device) return false;
  ShowDeviceInfo();
  AddLogLine(_("Selected: ") + ShownDeviceName, 2);
  BuildDirectoryTree(true);
  // A device with no more than one object counts as not ready, and LoadTask then asks the user to
  // connect and activate it.
  return Device->Content()->ObjectCount() > 1;
}

// Settings is assigned first because SettingsToControls reads from it. The destination is set
// here, under FUpdating, so that filling the edit does not pass for a change by the user.
void TMainForm::TaskToControls(const TDeviceTask &Task) {
  Settings = Task.Settings;
  const bool updating = FUpdating;
  FUpdating = true;
  edDestDir->setEditText(Task.Settings.Destination);
  FUpdating = updating;
  SettingsToControls();
}

// Loads a task in stages: read the file, open its device, fill the controls, select its folders.
// The window's settings are replaced only once the device is ready, so a file that cannot be read
// or a declined question leaves them as they were.
bool TMainForm::LoadTask(const QString &FileName) {
  TaskName = FileName;
  ControlsToSettings();
  TDeviceTask task;
  // The settings now shown are the starting point, so values the reader does not set stay as they
  // are.
  task.Settings = Settings;
  try {
    if (!ReadDeviceTask(FileName, task)) return false;
  } catch (const Exception &e) {
    AddLogLine(QStringLiteral("  *** ") + e.Message(), 0);
    return false;
  }
  // The device by its identity where the task knows it, so that another
  // device of the same name is never taken for it.
  const auto open = [this, &task] {
    // Cleared first, so that a failed lookup leaves no device from before. ReadDevice then returns
    // false and the question below appears.
    Device = nullptr;
    if (!DevManager) return false;
    try {
      Device = task.DeviceId.isEmpty() ? DevManager->GetDeviceByName(task.DeviceName)
                                       : DevManager->GetDeviceByID(task.DeviceId);
    } catch (const Exception &e) {
      AddLogLine(QStringLiteral("  *** ") + e.Message(), 0);
    }
    return ReadDevice();
  };
  bool ready = open();
  // Repeats until the device is ready or the user declines. Each round reads the device list anew,
  // since the device may have been connected in the meantime; this also clears the log.
  while (!ready) {
    if (!ConfirmMsgAt(Below(bbOpen),
                      ProgVersName + QLatin1Char('|') +
                          SafeFormat(_("Portable device \"%s\" is not ready!\r\nPlease connect it "
                                       "to the computer and activate the device!\r\nContinue?"),
                                     {task.DeviceName})))
      return false;
    LoadDeviceList(QString());
    ready = open();
  }
  // DevManager exists here, because open() can return true only with a manager.
  const TDeviceList &list = DevManager->DeviceList();
  for (int i = 0; i < list.Count(); ++i)
    if (list.DeviceId(i) == Device->DeviceID()) lbDevices->setCurrentRow(i);
  TaskToControls(task);
  const TPortableDeviceContent *content = Device->Content();
  // Folders are selected in the order of the task file, which becomes the order of the run. A path
  // the device no longer has gives a negative index and is left out without a message.
  for (const QString &dir : task.Dirs) {
    const int index = content->GetObjectIndexByPath(dir);
    if (index >= 0) SelectObject(index);
  }
  if (!FSelection.isEmpty()) ShowFiles(FSelection.first()->data(0, Qt::UserRole).toInt());
  bbShortcut->setEnabled(true);
  // Comes last, because filling the controls and selecting nodes may have marked the task as
  // changed.
  SetEditStatus(esSaved);
  return true;
}

// Writes the present settings and selected folders as a task. TaskName is set at the start because
// SetEditStatus ignores calls without one.
bool TMainForm::SaveTask(const QString &FileName) {
  TaskName = FileName;
  ControlsToSettings();
  TDeviceTask task;
  task.DeviceName = ShownDeviceName;
  task.DeviceId = ShownDeviceId;
  task.Settings = Settings;
  // Folders are stored by path, not by object index, since LoadTask looks them up again in content
  // that has been read anew. The order of selection is kept.
  if (Device)
    for (const int index : SelectedObjects())
      if (const TPortableDeviceObject *object = Device->Content()->GetObject(index))
        task.Dirs << object->Path();
  try {
    WriteDeviceTask(FileName, task);
  } catch (const Exception &e) {
    ShowErrorMsg(ProgVersName + QLatin1Char('|') + e.Message());
    return false;
  }
  SetEditStatus(esSaved);
  return true;
}

QString TMainForm::FileDialog(bool Save, const QString &Title) {
  QFileDialog dialog(this, Title, TaskDir);
  dialog.setObjectName(QStringLiteral("TaskFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A name typed without an extension gets this one: "daily" becomes "daily.dvj".
  dialog.setDefaultSuffix(QStringLiteral("dvj"));
  SetFileTypes(&dialog, SafeFormat(_("Backup tasks|*.%s"), {QStringLiteral("dvj")}) +
                            QLatin1Char('|') + _("all|*.*"));
  if (!TaskName.isEmpty()) dialog.selectFile(TaskName);
  // An empty string tells the callers that the dialog was cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool TMainForm::SaveTaskAs() {
  const QString name = FileDialog(true, _("Save backup configuration for portable device"));
  if (name.isEmpty() || !SaveTask(name)) return false;
  SetCaption();
  bbShortcut->setEnabled(true);
  return true;
}

// Gives 0 to go on, 1 when the user declines and there is no task name, and 2 when the question is
// cancelled. bbOpenClick stops only at 2.
int TMainForm::AskSaveChanges() {
  if (EditStatus != esChanged) return 0;
  switch (ConfirmYesNoMsgAt(Below(bbOpen), ProgVersName + QLatin1Char('|') +
                                               SafeFormat(_("Save changed task to \"%s\"?"),
                                                          {QFileInfo(TaskName).fileName()}))) {
    case mrYes:
      if (TaskName.isEmpty())
        SaveTaskAs();
      else
        SaveTask(TaskName);
      return 0;
    case mrNo:
      if (TaskName.isEmpty()) return 1;
      // The changes are given up, so the task counts as saved and the question is not asked a
      // second time.
      SetEditStatus(esSaved);
      return 0;
    default: return 2;
  }
}

void TMainForm::bbOpenClick() {
  if (AskSaveChanges() >= 2) return;
  const QString name = FileDialog(false, _("Load backup configuration for portable device"));
  if (name.isEmpty()) return;
  meProgress->clear();
  // Lets the emptied log be painted before LoadTask starts reading the device.
  ProcessEvents();
  if (LoadTask(name)) SetCaption();
}

void TMainForm::bbSaveClick() {
  if (TaskName.isEmpty())
    SaveTaskAs();
  else
    SaveTask(TaskName);
}

// ================================================================ run and synchronisation

void TMainForm::bbStartClick() {
  meProgress->clear();
  RunBackup();
}

// Runs the backup of the selected folders with this window as the view of the run. Both special
// results are negative, so they cannot be mistaken for a count of errors.
int TMainForm::RunBackup() {
  ControlsToSettings();
  if (!Device) {
    AddLogLine(QStringLiteral("  *** ") + _("No portable device selected"), 0);
    return NoDeviceToRun;
  }
  SetBusy(true);
  TDeviceBackupRun run(*Device->Content(), ShownDeviceName, Settings, *this);
  run.RunBackup(SelectedObjects());
  SetBusy(false);
  // A refused destination is tested first, as a plain error count would not show that the run
  // never began.
  return run.Refused() ? DestinationRefused : run.Errors();
}

void TMainForm::bbCleanupClick() {
  if (FSelection.isEmpty()) return;
  if (!Device) {
    AddLogLine(QStringLiteral("  *** ") + _("No portable device selected"), 0);
    return;
  }
  ControlsToSettings();
  TDeviceBackupSync sync(*Device->Content(), ShownDeviceName, Settings, *this);
  const QString dest = sync.Destination();
  // The destination folder may not exist yet, so the file system is taken from the nearest folder
  // above it that does.
  const bool offer = RecycleBinOffered(GetFileSystem(NearestExistingDir(dest, QString())));
  const int answer = SelectOption(
      _("Synchronize backup directory"),
      SafeFormat(_("The backup directory \"%s\"\r\nwill be synchronized with the selected "
                   "directories of your mobile device."),
                 {dest}) +
          QStringLiteral("\r\n") +
          _("Please note that this will delete files from your backup.\r\nIf the destination is "
            "on a local volume, the option \"Use Trash\" can be used."),
      mtConfirmation, TFontStyles(), TButtonArray{_("Synchronize")},
      offer ? _("Use Trash") : QString(), 0, offer ? 256 : 0);
  // A negative answer means cancelled. Otherwise bit 256 stands for the check box: 256 is
  // "Synchronize" with the box checked, 0 the same button without it.
  if (answer < 0) return;
  meProgress->clear();
  SetBusy(true);
  // Synchronize calls the function below with its list of files, and the result of the dialog goes
  // back to it as the decision. The function refers to the local dest, so it must not be kept
  // beyond this call.
  sync.Synchronize(SelectedObjects(), offer && (answer & 256),
                   [this, &dest](TFileTransferList &List, int Count) {
                     // Nothing to confirm: only empty folders may go.
                     if (Count == 0) return true;
                     // The suite's confirmation dialog of file lists, as for
                     // every other deletion list.
                     TConfirmListRequest request;
                     request.Mode = cmCleanupFiles;
                     request.Context = cmNone;
                     request.Source = dest;
                     request.Dest =
                         SafeFormat(_("will be synchronized with \"%s\""), {ShownDeviceName});
                     request.EmptyDirs = false;
                     request.Selected = Count;
                     return ConfirmFilesDialog()->Execute(request, List);
                   });
  SetBusy(false);
}
