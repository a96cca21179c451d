/*
 * Summarises a backup task file and returns the user's choice as a modal result. ShowStartDialog
 * creates the dialog, hands it the settings file and calls Execute, which lets Prepare fill the
 * widgets and goes modal only if the task file exists. LaterStartDialog is the way in for a later
 * program start: it derives the task path, applies the look and then calls ShowStartDialog. The
 * automatic-backup slot comes from the AutoSlot callback or, without one, from
 * ReadAutoTaskSchedule, so IniName and the callbacks must be set before Execute.
 */
#include "StartDialog.h"

#include "AutoTask.h"
#include "AutoTaskList.h"
#include "BackupTaskList.h"
#include "CvUtils.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "IniFileUtils.h"
#include "ShowMessageDlg.h"
#include "SingleInstance.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
// The values index the icon names given to imlGlyphs in the constructor; the order must stay the
// same in both places.
enum Glyph { glStart, glEdit, glCancel, glPanel };
}  // namespace

// The first slot that names the task wins and later ones are not looked at. Active and Schedule
// are written only when true is returned, so the caller has to initialise them.
bool ReadAutoTaskSchedule(const QString &IniName, const QString &TaskName, bool &Active,
                          QString &Schedule) {
  if (IniName.isEmpty() || !QFileInfo(IniName).isFile()) return false;
  const TMemIniFile ini(IniName);
  const int count = ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), 0);
  // The count in the file is capped at TAutoTaskList::Count, so a TaskCount of 500 does not make
  // the loop look for sections beyond the slots the program has.
  for (int i = 0; i < count && i < TAutoTaskList::Count; ++i) {
    const QString section = TAutoTaskList::SectionName(i);
    const QString name = ini.ReadString(section, QStringLiteral("Name"), {});
    // An unnamed slot is passed over, and names are compared without regard to case. The paths
    // must otherwise be spelled alike, since nothing is normalised here.
    if (name.isEmpty() || name.compare(TaskName, Qt::CaseInsensitive) != 0) continue;
    TAutoTask slot(name);
    slot.LoadFromIni(ini, section, QDateTime::currentDateTime());
    Active = slot.IsActive();
    Schedule = slot.GetScheduleDesc(QDate::currentDate());
    return true;
  }
  return false;
}

TStartDialog::TStartDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("StartDialog"));
  imlGlyphs = new TSvgIconList({QStringLiteral("b-right"), QStringLiteral("doc-open"),
                                QStringLiteral("cancel"), QStringLiteral("home")},
                               16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *main = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  Label1 = new QLabel(_("Backup task:"), this);
  lblTaskName = new QLabel(this);
  lblTaskName->setObjectName(QStringLiteral("lblTaskName"));
  lblTaskName->setMinimumWidth(320);
  lblTaskName->setMaximumWidth(420);
  QFont bold = lblTaskName->font();
  bold.setBold(true);
  lblTaskName->setFont(bold);
  top->addWidget(Label1);
  top->addWidget(lblTaskName, 1);
  // Each call appends its picture to the top row, so the order of the calls below is the order on
  // screen. The pictures created with an empty hint get their tooltip from Prepare.
  const auto icon = [&](const char *Name, const char *Theme, const QString &Hint) {
    auto *l = new QLabel(this);
    l->setObjectName(QLatin1String(Name));
    l->setPixmap(QIcon::fromTheme(QLatin1String(Theme)).pixmap(20, 20));
    l->setToolTip(Hint);
    top->addWidget(l);
    return l;
  };
  imgMode = icon("imgMode", "package-x-generic", QString());
  imgSec = icon("imgSec", "edit-copy", _("Security copies"));
  imgMail = icon("imgMail", "mail-send", _("Send mail after backup"));
  imgSched = icon("imgSched", "view-calendar", _("Triggered by a scheduled task"));
  imgAuto = icon("imgAuto", "appointment-new", QString());
  imgExec = icon("imgExec", "system-run", _("External programs"));
  main->addLayout(top);
  memNote = new QPlainTextEdit(this);
  memNote->setObjectName(QStringLiteral("memNote"));
  memNote->setReadOnly(true);
  main->addWidget(memNote);
  auto *info = new QGridLayout;
  laBuDest = new QLabel(_("Destination:"), this);
  edBuDest = new QLineEdit(this);
  edBuDest->setObjectName(QStringLiteral("edBuDest"));
  edBuDest->setReadOnly(true);
  info->addWidget(laBuDest, 0, 0);
  info->addWidget(edBuDest, 0, 1);
  laBuMethod = new QLabel(this);
  laBuSync = new QLabel(this);
  laLastBuTime = new QLabel(this);
  laLastBuTime->setObjectName(QStringLiteral("laLastBuTime"));
  info->addWidget(laBuMethod, 1, 0, 1, 2);
  info->addWidget(laBuSync, 2, 0, 1, 2);
  info->addWidget(laLastBuTime, 3, 0, 1, 2);
  main->addLayout(info);
  auto *buttons = new QHBoxLayout;
  StartBtn = NewDialogButton(this, "StartBtn", _("Start backup"), imlGlyphs, glStart, mrOk);
  StartBtn->SetDefault(true);
  EditBtn = NewDialogButton(this, "EditBtn", _("Edit"), imlGlyphs, glEdit, mrYes);
  CancelBtn = NewDialogButton(this, "CancelBtn", _("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  PanelBtn = NewDialogButton(this, "PanelBtn", _("Control Panel"), imlGlyphs, glPanel, mrNo);
  for (IconButton *b : {StartBtn, EditBtn, CancelBtn, PanelBtn}) buttons->addWidget(b);
  main->addLayout(buttons);
}

bool TStartDialog::Prepare(const QString &Title, const QString &TaskName) {
  setWindowTitle(Title);
  FTaskName = TaskName;
  // Checked before anything is read from the task: on failure the widgets keep their former
  // contents and Execute returns mrCancel without showing the dialog.
  if (!QFileInfo(TaskName).isFile()) {
    ShowErrorMsg(QStringLiteral("Corvane\r\n") +
                 SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {TaskName}));
    return false;
  }
  const TBackupTaskInfo info = ReadBackupTaskInfo(TaskName);
  imgMode->setVisible(info.MethodImage >= 0);
  imgMode->setToolTip(info.MethodHint);
  // An empty callback counts as no scheduled task, so the picture stays hidden when the dialog is
  // used without the main window.
  imgSched->setVisible(SchedIndex && SchedIndex(TaskName) >= 0);
  bool active = false;
  QString schedule;
  // AutoSlot replaces the settings file completely: if it is set and answers false, the file is
  // not asked as well.
  const bool slot = AutoSlot ? AutoSlot(TaskName, active, schedule)
                             : ReadAutoTaskSchedule(IniName, TaskName, active, schedule);
  FAutoActive = slot && active;
  // A slot that is switched off keeps its hint: its picture is greyed, the
  // label stays enabled.
  imgAuto->setPixmap(QIcon::fromTheme(QStringLiteral("appointment-new"))
                         .pixmap(20, 20, FAutoActive ? QIcon::Normal : QIcon::Disabled));
  imgAuto->setVisible(slot);
  imgAuto->setToolTip(_("Time schedule for backup") + QStringLiteral(": ") + schedule);
  imgExec->setVisible(info.Exec);
  imgMail->setVisible(info.Mail);
  imgSec->setVisible(info.Security);
  edBuDest->setText(info.Destination);
  edBuDest->setPlaceholderText(laBuDest->text() + u' ' + info.Destination);
  edBuDest->setToolTip(info.SourceHint);
  laBuMethod->setText(info.Method);
  laBuSync->setText(info.Sync);
  const QString last =
      ReadIniString(TaskName, QStringLiteral("Global"), QStringLiteral("LastBackup"), {});
  laLastBuTime->setText(last.isEmpty() ? QString() : _("Last backed up:") + u' ' + last);
  if (info.Note.isEmpty()) {
    memNote->setVisible(false);
  } else {
    QStringList lines;
    // The loop works on a copy and ends when nothing is left, so it relies on CutNextTaskName
    // taking a piece off rest at each call.
    QString rest = info.Note;
    while (!rest.isEmpty()) lines << CutNextTaskName(rest);
    memNote->setPlainText(lines.join(u'\n'));
    const int h = fontMetrics().height();
    // The box is made as high as its text: three lines at a font height of 16 give 3 * 18 + 4 + 15
    // = 73 pixels.
    memNote->setFixedHeight(int(lines.size()) * (2 + h) + 2 * 2 + 15);
    memNote->setVisible(true);
  }
  // A long path is fitted to the label's maximum width of 420, and the tooltip keeps the full
  // path.
  lblTaskName->setText(
      MinimizeName(TaskName, lblTaskName->fontMetrics(), lblTaskName->maximumWidth()));
  lblTaskName->setToolTip(TaskName);
  // The size is taken last, because the note box and several pictures may have been hidden or
  // shown above.
  adjustSize();
  return true;
}

int TStartDialog::Execute(const QString &Title, const QString &TaskName) {
  if (!Prepare(Title, TaskName)) return mrCancel;
  const int result = exec();
  // Results other than the three answers count as cancel, so callers need to handle four values
  // and no more.
  return result == mrOk || result == mrYes || result == mrNo ? result : mrCancel;
}

int LaterStartDialog(const QString &TaskFile) {
  // The result of ShowStartDialog is passed on unconverted, so the sd constants must equal the mr
  // values. A change to either set stops the build here instead of mixing up the answers.
  static_assert(int(sdStartBackup) == mrOk && int(sdCancel) == mrCancel && int(sdEdit) == mrYes &&
                int(sdControlPanel) == mrNo);
  const QFileInfo file(TaskFile);
  // The last extension is replaced and the folder is kept: "/data/photos.old.txt" becomes
  // "/data/photos.old.buj".
  const QString task = file.dir().filePath(file.completeBaseName() + QStringLiteral(".buj"));
  // The question comes before any window of the program: it takes the look
  // they have ("-dark", else the desktop's unless the preferences forbid it).
  const QString settings = LaterStartSettingsFile();
  bool dark = false;
  // The first argument is the program itself and is skipped; the option is accepted in upper or
  // lower case.
  for (const QString &arg : QCoreApplication::arguments().mid(1)) {
    QString option;
    if (IsCommandLineOption(arg, &option) &&
        option.compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0)
      dark = true;
  }
  ApplyProgramLook(QStringLiteral("Corvane Dark"), dark,
                   ReadIniBool(QFileInfo(settings).dir().filePath(QStringLiteral("Corvane.cfg")),
                               QStringLiteral("Config"), QStringLiteral("DarkMode"), true));
  return ShowStartDialog(ProgramVersionTitle(), task, settings);
}

int ShowStartDialog(const QString &Title, const QString &TaskName, const QString &IniName) {
  TStartDialog dialog(MainForm());
  // IniName has to be in place before Execute, since Prepare reads the slots from it. The
  // callbacks stay empty here, so the file is the source.
  dialog.IniName = IniName;
  return dialog.Execute(Title, TaskName);
}
