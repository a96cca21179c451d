// The task editor's entry points for the main window (edit a task, make a
// new one, choose the default task, desktop shortcuts) and its commands that
// act beyond the task: automatic-backup autoSlots, scheduled tasks and the edit
// menu of the destination box.

#include "BackupForm.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DesktopIconDlg.h"
#include "DestinationPanel.h"
#include "EditHistListDlg.h"
#include "ExtSysUtils.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "InitProg.h"
#include "ListUtils.h"
#include "PathUtils.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "TaskEditorHost.h"
#include "Translation.h"
#include "WinShell.h"
#include "WinUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

namespace {

// Opens the editor on behalf of other windows and carries the edited task on to shortcuts,
// automatic slots and schedules. EditBackupTask and NewBackupTask run the editor through Execute
// and return the name of the task open at the end; if it is already visible, they pass the request
// to the running editor and return an empty name. Commands for schedules and slots first go
// through SavedForSchedule, because they work with the task's file and not with FTask. Shortcuts
// are built from a target, the force option and the options from the dialog, and written as shell
// links.
QString ShortcutCaption() { return _("Create Desktop shortcut to start backups"); }

// An existing shortcut stays unless the user agrees to replace it.
bool MayWriteShortcut(const QString &LinkFile, const QString &Name) {
  // ShellLinkFileName gives the file the link is really stored in, so that is the one looked for.
  // The question appears only if it exists.
  return !QFileInfo::exists(ShellLinkFileName(LinkFile)) ||
         ConfirmMsg(SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {Name}));
}

// Result follows the HRESULT convention: negative is an error, zero and above is success. The cast
// keeps the bits for the message lookup, so -2147024891 becomes 0x80070005.
void ReportShortcut(int32_t Result) {
  if (Result < 0)
    ShowErrorMsg(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") +
                 SystemErrorMessage(uint32_t(Result)));
  else
    RefreshDesktop();
}

}  // namespace

// ---- Entry points of the main window ----------------------------------------------------

QString TBackupForm::EditedTaskName() const {
  // Empty for a task that was never saved and for one whose file has gone, so a caller that gets a
  // name can rely on the file having existed at this moment.
  const QString &name = FTask.ActTaskName;
  return !name.isEmpty() && QFileInfo::exists(name) ? name : QString();
}

QString TBackupForm::EditBackupTask(const QString &ATaskName, int APageIndex) {
  // Open already: its own event loop runs below this call, so it is not
  // run again; the task file goes to it as a hand-over.
  if (isVisible()) {
    HandOverTask(ATaskName);
    return QString();
  }
  // Name and page are left in members before Execute starts the window. The user may open another
  // task meanwhile, so the name returned at the end can differ from ATaskName.
  FTask.ActTaskName = ATaskName;
  if (!ATaskName.isEmpty()) AddTaskToHistory(TaskList, ATaskName);
  setSizeGripEnabled(true);
  ShowPageIndex = APageIndex;
  Execute();
  return EditedTaskName();
}

bool TBackupForm::HandOverTask(const QString &ATaskName) {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  // The same task is not loaded again, which would throw away changes not yet saved. The names are
  // compared exactly; another spelling of the path goes on to the save question and a fresh load.
  if (!ATaskName.isEmpty() && ATaskName == FTask.ActTaskName) return true;
  // The editor takes no input while it runs its task: that task stays.
  if (!isEnabled() || QuerySave() >= 2) {
    ShowErrorMsg(_("The editor window is already opened for another task!"));
    return false;
  }
  if (ATaskName.isEmpty() || !LoadTask(ATaskName)) return false;
  ShowToolsPage(tlDirs);
  ShowSelectionPage(spSubDirs);
  return true;
}

QString TBackupForm::NewBackupTask(const QString &ADir, bool AFtp, const TFtpParams &AFtpPar) {
  // Open already: the new task replaces the one shown as the editor's own
  // New does, through the save question.
  if (isVisible()) {
    raise();
    activateWindow();
    // isEnabled comes first so that an editor busy with its task is not interrupted by the save
    // question.
    if (isEnabled() && QuerySave() < 2) NewTask(ADir, AFtp, AFtpPar);
    return QString();
  }
  // Only a finished wizard or "Configure task" goes on to the editor; any
  // other answer (cancelled, or the wizard closed as the program ends) does
  // not open it.
  const int made = NewTask(ADir, AFtp, AFtpPar);
  if (made != 6 && made != 7) return QString();
  setSizeGripEnabled(true);
  // The show keeps the task just made (a new one or the wizard's).
  KeepTaskOnShow = true;
  Execute();
  return EditedTaskName();
}

bool TBackupForm::GetDefaultTask(QString &ADefaultTask) {
  QString dir = QFileInfo(ADefaultTask).absolutePath();
  if (ADefaultTask.isEmpty() || !QFileInfo(dir).isDir()) dir = CurrentTaskDir;
  const QString name = TaskFileDialog(false, _("Select default backup task"), dir,
                                      QFileInfo(ADefaultTask).fileName());
  // On cancel the caller's ADefaultTask stays as it was.
  if (name.isEmpty()) return false;
  ADefaultTask = name;
  return true;
}

// ---- Desktop shortcuts ------------------------------------------------------------------

QString TBackupForm::AutoTaskList() const {
  QStringList items;
  const QList<TAutoTaskSlot> autoSlots = FHost->AutoTasks();
  // Numbers count from 1 and follow the slot's position, not the position in the text: with slots
  // 1 and 3 in use, the entries are numbered 1 and 3.
  for (int i = 0; i < autoSlots.size(); ++i)
    if (!autoSlots.at(i).TaskPath.isEmpty())
      items << QString::number(i + 1) + QStringLiteral(": ") +
                   QuoteIfContains(autoSlots.at(i).TaskName, {});
  return items.join(u',');
}

void TBackupForm::CreateShortcut(const QString &ATaskName) {
  if (ATaskName.isEmpty()) return;
  const QString baseName = QFileInfo(ATaskName).completeBaseName();
  QString name = QStringLiteral("Cv-Bu-") + baseName;
  QString description = _("Backup: ") + baseName;
  QString options;
  bool runAs = false;
  qint32 slot = -1;
  const QString task = QuoteIfContains(ATaskName, {});
  if (!EditDesktopIcon(ShortcutCaption(), task, AutoTaskList(), name, description, options, runAs,
                       slot))
    return;
  // With a slot chosen the shortcut names the slot instead of the file, for example "#2", and so
  // starts whichever task the slot holds at that time. A slot of -1, the value set above, means
  // the task file itself.
  const QString arguments = (slot < 0 ? task : u'#' + QString::number(slot)) +
                            CmdOption(QStringLiteral("force")) + options;
  const QString link = JoinPath(GetDesktopFolder(), name + QStringLiteral(".lnk"));
  if (!MayWriteShortcut(link, name)) return;
  ReportShortcut(
      CreateShellLink(link, FHost->ProgramFile(), arguments, CurrentTaskDir, description, runAs));
}

void TBackupForm::CreateMultiShortcut(const QString &AName, const QString &ADesc,
                                      const QString &ATaskNames) {
  // Copies, because the dialog changes them and the parameters are constant.
  QString name = AName, description = ADesc, options;
  qint32 runAs = 0, slot = -1;
  if (!ExecuteDesktopIconDialog(ShortcutCaption(), ATaskNames, QString(), name, description,
                                options, runAs, slot))
    return;
  const QString link = CompleteFileName(GetDesktopFolder(), name, QStringLiteral("lnk"));
  if (!MayWriteShortcut(link, name)) return;
  QString arguments = ATaskNames + CmdOption(QStringLiteral("force")) + u' ' + options.trimmed();
  // Removes the blank left at the end when the dialog returned no options, so that it does not
  // count towards the length tested next.
  arguments = arguments.trimmed();
  if (arguments.size() >= MaxShortcutArguments) {
    // Too long for a launcher's command: the items go one per line into a
    // parameter file that the program reads as further parameters.
    const QString file = CompleteFileName(CurrentTaskDir, name, QStringLiteral("scopt"));
    // An existing parameter file of this name is replaced. If opening or writing fails, the method
    // ends here and no shortcut is made that would point to an incomplete file.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(
            (SplitCommandItems(arguments).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                .toUtf8()) < 0) {
      ShowErrorMsg(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") +
                   out.errorString());
      return;
    }
    out.close();
    // The shortcut now carries just "@" and the path of the parameter file; they are quoted
    // together, as one item.
    arguments = QuoteIfContains(u'@' + file, {});
  }
  ReportShortcut(CreateShellLink(link, FHost->ProgramFile(), arguments, CurrentTaskDir, description,
                                 runAs == 1));
}

// A task without a file has an empty name, and CreateShortcut then returns without asking
// anything.
void TBackupForm::DesktopItemClick() { CreateShortcut(FTask.ActTaskName); }

void TBackupForm::itmSeveralTasksClick() {
  const QStringList files =
      SelectTaskFiles(_("Select one or more backup tasks for desktop shortcut"), CurrentTaskDir);
  if (files.isEmpty()) return;
  // The quoted paths become the command items, separated by blanks; the plain base names serve the
  // texts. For daily.buj and weekly.buj the proposed name is "Cv-Bu-daily" and the description
  // lists "daily, weekly".
  QStringList quoted, names;
  for (const QString &file : files) {
    quoted << QuoteIfContains(file, {});
    names << QFileInfo(file).completeBaseName();
  }
  CreateMultiShortcut(QStringLiteral("Cv-Bu-") + names.first(),
                      _("Backup: ") + names.join(QStringLiteral(", ")), quoted.join(u' '));
}

// ---- Schedules --------------------------------------------------------------------------

bool TBackupForm::SavedForSchedule() {
  // A new, unchanged task has no file to schedule and is refused. For a changed one QuerySave must
  // answer 0: either it was saved, or the user chose "No" for a named task, and the schedule then
  // uses the file as last written. The answer 1 is not enough here.
  return FTask.EditStatus == esSaved || (FTask.EditStatus == esChanged && QuerySave() == 0);
}

void TBackupForm::sbSchedulerClick() {
  if (SavedForSchedule()) FHost->NewScheduledTask(FTask.ActTaskName);
}

void TBackupForm::itmEditSchedClick() {
  const QString name = QuoteIfContains(FTask.ActTaskName, {u' ', u','});
  // The body is empty on purpose: the call does the work and is repeated as long as it answers 4.
  while (FHost->EditScheduledTasks(CurrentTaskDir, name) == 4) {
  }
}

void TBackupForm::sbAutoClick() {
  if (!SavedForSchedule()) return;
  int slot = -1;
  const QList<TAutoTaskSlot> autoSlots = FHost->AutoTasks();
  for (int i = 0; i < autoSlots.size() && slot < 0; ++i)
    // File names are told apart by case, as the file system does.
    if (autoSlots.at(i).TaskPath == FTask.ActTaskName) slot = i;
  const QPoint at = BottomRightPos(sbAuto);
  // 0 is Add, 1 is Edit, and 2 stands for a task found in no slot, where no question is needed.
  // Closing the question gives a negative value, which matches neither branch below, and the
  // editor stays open.
  const int answer =
      slot < 0
          ? 2
          : SelectOptionAt(
                at,
                _("Backup task") + QStringLiteral(": ") + QFileInfo(FTask.ActTaskName).fileName(),
                _("This task has already a time schedule!\r\nAdd new or edit "
                  "existing time schedule?"),
                mtConfirmation, TFontStyles(), {_("Add"), _("Edit")}, QString(), 0, 0);
  // Reached only through the question, so slot is a valid index here.
  if (answer == 1) {
    FHost->ShowAutoBackups(slot);
    done(QDialog::Accepted);
  } else if (answer == 0 || answer == 2) {
    // The editor closes only if the host reports the schedule as added; otherwise the user is back
    // in the task.
    if (FHost->AddSchedule(FTask.ActTaskName, at, answer == 2)) done(QDialog::Accepted);
  }
}

void TBackupForm::itmVerifyBackupClick() {
  if (FHost->CanVerifyBackups()) FHost->VerifyBackup(*this);
}

// ---- The edit menu of the destination box -----------------------------------------------

void TBackupForm::BuildComboBoxMenu() {
  pmComboBox = new QMenu(this);
  pmComboBox->setObjectName(QStringLiteral("pmComboBox"));
  // Qt returns a line edit only for an editable combo box, so the destination box must exist and
  // be editable before this menu is built.
  QLineEdit *edit = Dest->BuZiel->lineEdit();
  const auto item = [this](const QString &Caption, const char *Name, std::function<void()> Act) {
    QAction *a = pmComboBox->addAction(Caption);
    a->setObjectName(QLatin1String(Name));
    connect(a, &QAction::triggered, this, std::move(Act));
    return a;
  };
  const auto edited = [this] {
    FTask.Destination = Dest->BuZiel->currentText();
    SetEditStatus(esChanged);
  };
  // The lambdas capture by value: the actions outlive this method, and references to its locals
  // edit and edited would dangle.
  pmiCut = item(_("Cut selected text"), "pmiCut", [=] {
    edit->cut();
    edited();
  });
  pmiCopy = item(_("Copy selected text"), "pmiCopy", [=] {
    edit->copy();
    edited();
  });
  pmiPaste = item(_("Paste from clipboard"), "pmiPaste", [=] {
    edit->paste();
    edited();
  });
  pmiDelete = item(_("Delete selected text"), "pmiDelete", [=] {
    // Without a selection, del would remove the character after the cursor; pmComboBoxPopup
    // therefore disables this item when nothing is selected.
    edit->del();
    edited();
  });
  pmComboBox->addSeparator();
  item(_("Edit list ..."), "pmiEditList", [this] {
    QStringList list;
    for (int i = 0; i < Dest->BuZiel->count(); ++i) list << Dest->BuZiel->itemText(i);
    if (RemoveHistoryEntries(BottomLeftPos(Dest->BuZiel), _("Backup destination"),
                             _("Recent used directories"), list)) {
      // The text being edited is kept across the exchange of the list, even if its own entry was
      // among those removed.
      const QString text = Dest->BuZiel->currentText();
      Dest->BuZiel->AssignList(list);
      Dest->BuZiel->setEditText(text);
    }
  });
  pmiClearList = item(_("Clear whole list"), "pmiClearList", [this] {
    if (!ConfirmMsg(_("Remove all items from list?"))) return;
    const QString text = Dest->BuZiel->currentText();
    QStringList list;
    // The current text goes into the new list, so clearing removes the other entries but not the
    // destination in use.
    AddToHistoryDef(list, text);
    Dest->BuZiel->AssignList(list);
    Dest->BuZiel->setCurrentIndex(0);
  });
  pmComboBox->addSeparator();
  pmComboBox->addAction(_("Cancel"));
  // The items are enabled afresh at each opening, since selection, clipboard and list can change
  // in between.
  connect(pmComboBox, &QMenu::aboutToShow, this, [this, edit] { pmComboBoxPopup(edit); });
  // Replaces the line edit's built-in context menu. The position arrives in the coordinates of the
  // line edit and has to be mapped to the screen for popup.
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(edit, &QWidget::customContextMenuRequested, this,
          [this, edit](const QPoint &At) { pmComboBox->popup(edit->mapToGlobal(At)); });
}

void TBackupForm::pmComboBoxPopup(QLineEdit *Edit) {
  const QClipboard *clipboard = QApplication::clipboard();
  pmiPaste->setEnabled(clipboard && !clipboard->text().isEmpty());
  const bool selected = Edit->hasSelectedText();
  pmiCut->setEnabled(selected);
  pmiCopy->setEnabled(selected);
  pmiDelete->setEnabled(selected);
  // With a single entry there is nothing to gain from clearing, as the current text is put back
  // into the list anyway.
  pmiClearList->setEnabled(Dest->BuZiel->count() > 1);
}
