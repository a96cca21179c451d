/*
 * Edits the settings of a desktop shortcut that starts backup tasks and puts together its command
 * line. Execute sets defaults, ReadOptions turns the given option text into buttons and check
 * marks, and after OK BuildOptions writes the text anew; options without a control travel through
 * FOpt. The task field may switch between the given tasks and an automatic backup, with FTaskText
 * and FDesc holding what to return to. The functions at the end adapt the dialog to different
 * callers and create the shell link.
 */
#include "DesktopIconDlg.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "ErrorActionDlg.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinShell.h"
#include "WinUtils.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Positions in the name list of imlGlyphs; the order must match the constructor's.
enum Glyph { glOk, glCancel, glGear };

// Values of "prompt:" by status index.
const char *const kPromptValues[] = {"quiet", "delay", "wait", "error", "silent"};

// Option names and values of the follow-up actions, by radio button
// (rbNone has none).
struct ActionOption {
  // Null for "None", which writes no option; BuildOptions skips that entry.
  const char *Name;
  const char *Value;
};
// Runs parallel to ActionButtons(): index 3 is rbLogoff there and "end" with "logoff" here. A new
// action needs its place in both.
const ActionOption kActionOptions[] = {
    {nullptr, nullptr}, {"suspend", "standby"}, {"suspend", "hibernate"}, {"end", "logoff"},
    {"end", "restart"}, {"end", "shutdown"},    {"end", "lockdown"},      {"end", "hybrid"}};

// Removes the accelerator mark, so "&Standby" can be used as "Standby" within a sentence or
// another dialog's text.
QString plainCaption(const QAbstractButton *b) {
  QString s = b->text();
  s.remove(QLatin1Char('&'));
  return s;
}

}  // namespace

// Adds a signal for the closing of the list, also when it closes without a choice. At this moment
// the current index may still be the old one, so the receiver must read it later.
void TAutoTaskCombo::hidePopup() {
  QComboBox::hidePopup();
  emit closedUp();
}

TDesktopIconDialog::TDesktopIconDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("DesktopIconDialog"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("gear-blue")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});

  auto *main = new QVBoxLayout(this);
  auto labelled = [this, main](const char *name, const QString &caption) {
    auto *l = new QLabel(caption, this);
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    l->setBuddy(e);
    // Lets ShowHintKey find the caption that belongs to a focused edit.
    FLabels.insert(e, l);
    main->addWidget(l);
    return e;
  };
  edShortcut = labelled("edShortcut", _("Name of desktop shortcut:"));
  main->addWidget(edShortcut);
  edDescription = labelled("edDescription", _("Description:"));
  main->addWidget(edDescription);
  edTasks = labelled("edTasks", _("Tasks to be executed:"));
  edTasks->setReadOnly(true);
  auto *taskRow = new QHBoxLayout;
  taskRow->setSpacing(5);
  taskRow->addWidget(edTasks, 1);
  btAutoTask = NewDialogButton(this, "btAutoTask", QString(), imlGlyphs, glGear, 0);
  btAutoTask->setMinimumWidth(0);
  btAutoTask->setToolTip(_("Select automatic task"));
  taskRow->addWidget(btAutoTask);
  main->addLayout(taskRow);
  // Not in a layout: it is placed below the task field while it drops down.
  cbAutoTask = new TAutoTaskCombo(this);
  cbAutoTask->setObjectName(QStringLiteral("cbAutoTask"));
  cbAutoTask->hide();

  cbParallel = new QCheckBox(_("Parallel processing of tasks"), this);
  cbParallel->setObjectName(QStringLiteral("cbParallel"));
  main->addWidget(cbParallel);

  auto *middle = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  rgStatus = new QGroupBox(_("Status window"), this);
  rgStatus->setObjectName(QStringLiteral("rgStatus"));
  auto *statusBox = new QVBoxLayout(rgStatus);
  const QString statusCaptions[] = {_("Not visible"), _("Close automatically"),
                                    _("Always wait for prompt"),
                                    _("Wait for prompt only on errors"), _("Show only on errors")};
  // The button's position is the status index, which also selects the word in kPromptValues;
  // captions and words must stay in the same order.
  for (int i = 0; i < 5; ++i) {
    auto *b = new QRadioButton(statusCaptions[i], rgStatus);
    b->setObjectName(QStringLiteral("rgStatus%1").arg(i));
    statusBox->addWidget(b);
    rgStatusButtons << b;
  }
  rgStatusButtons[1]->setChecked(true);
  left->addWidget(rgStatus);
  cbSplash = new QCheckBox(_("No splash screen"), this);
  cbSplash->setObjectName(QStringLiteral("cbSplash"));
  left->addWidget(cbSplash);
  cbRunAs = new QCheckBox(_("Run as administrator"), this);
  cbRunAs->setObjectName(QStringLiteral("cbRunAs"));
  left->addWidget(cbRunAs);
  left->addStretch(1);
  middle->addLayout(left);

  gbAction = new QGroupBox(_("Action after backup"), this);
  gbAction->setObjectName(QStringLiteral("gbAction"));
  auto *actionBox = new QVBoxLayout(gbAction);
  auto action = [this, actionBox](const char *name, const QString &caption) {
    auto *b = new QRadioButton(caption, gbAction);
    b->setObjectName(QLatin1String(name));
    actionBox->addWidget(b);
    // The signal clicked comes from the user alone. Code that checks a button itself has to call
    // rbActionClick as well, as ReadOptions does.
    connect(b, &QRadioButton::clicked, this, [this, b] { rbActionClick(b); });
    return b;
  };
  rbNone = action("rbNone", _("None"));
  rbStandby = action("rbStandby", _("Standby"));
  rbHibernate = action("rbHibernate", _("Hibernate"));
  rbLogoff = action("rbLogoff", _("Logoff"));
  rbRestart = action("rbRestart", _("Restart"));
  rbShutdown = action("rbShutdown", _("Shutdown"));
  rbLockDown = action("rbLockDown", _("Lock and shutdown"));
  rbHybridDown = action("rbHybridDown", _("Hybrid shutdown"));
  rbNone->setChecked(true);
  cbAction = new QCheckBox(_("Action changeable by user"), gbAction);
  cbAction->setObjectName(QStringLiteral("cbAction"));
  actionBox->addSpacing(4);
  actionBox->addWidget(cbAction);
  bbErrorAction = NewDialogButton(gbAction, "bbErrorAction", _("Action handling on errors"),
                                  imlGlyphs, glGear, 0);
  actionBox->addWidget(bbErrorAction);
  middle->addWidget(gbAction, 1);
  main->addLayout(middle);

  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, glOk, glCancel, OKBtn, CancelBtn);

  connect(bbErrorAction, &QPushButton::clicked, this, &TDesktopIconDialog::bbErrorActionClick);
  connect(btAutoTask, &QPushButton::clicked, this, &TDesktopIconDialog::btAutoTaskClick);
  // The choice is known once the list has closed and taken it.
  connect(cbAutoTask, &TAutoTaskCombo::closedUp, this,
          [this] { QTimer::singleShot(0, this, &TDesktopIconDialog::cbAutoTaskCloseUp); });
  connect(cbParallel, &QCheckBox::clicked, this, &TDesktopIconDialog::cbParallelClick);
  SetTextTabStops(this, ScreenReaderActive);
  resize(480, sizeHint().height());
}

// The order is fixed by kActionOptions, with rbNone at index 0.
QList<QRadioButton *> TDesktopIconDialog::ActionButtons() const {
  return {rbNone,    rbStandby,  rbHibernate, rbLogoff,
          rbRestart, rbShutdown, rbLockDown,  rbHybridDown};
}

// Returns -1 when no button is checked; BuildOptions limits that to 0.
int TDesktopIconDialog::StatusIndex() const {
  for (int i = 0; i < rgStatusButtons.size(); ++i)
    if (rgStatusButtons[i]->isChecked()) return i;
  return -1;
}

void TDesktopIconDialog::SetStatusIndex(int Index) {
  if (Index >= 0 && Index < rgStatusButtons.size()) rgStatusButtons[Index]->setChecked(true);
}

// Shortcut, Description, Options, RunAsStat and AutoTask are read at the start where they hold
// settings and written back after OK, so Cancel leaves the caller's values alone. A negative
// RunAsStat hides the administrator box; 0 and 1 are its states. AutoTask is output only: -1 for
// none, 0 for all by request, else the number.
bool TDesktopIconDialog::Execute(const QString &ACaption, const QString &ATasks,
                                 const QString &AAutoTasks, QString &Shortcut, QString &Description,
                                 QString &Options, qint32 &RunAsStat, qint32 &AutoTask) {
  setWindowTitle(ACaption);
  edShortcut->setText(Shortcut);
  edDescription->setText(Description);
  // FTask, FTaskText and FDesc remember the starting texts, to which cbAutoTaskCloseUp returns
  // when no automatic task is chosen.
  FTask = ATasks;
  FDesc = Description;

  // Counts the tasks; a blank within quotes does not separate two of them. The count decides which
  // controls make sense.
  int count = 0;
  const QString lines = SeparatedToLines(FTask, u' ', u'"', count);
  if (count > 1) {
    edTasks->setToolTip(lines);
    FTaskText = SafeFormat(_("%u selected tasks"), {count});
  } else {
    edTasks->setToolTip(QString());
    FTaskText = FTask;
  }
  edTasks->setText(FTaskText);
  // An automatic task replaces a single task, so its button needs at most one task and a list to
  // choose from. Parallel processing needs at least two tasks.
  btAutoTask->setVisible(count <= 1 && !AAutoTasks.isEmpty());
  cbParallel->setVisible(count > 1);

  cbAutoTask->clear();
  // The position of an item has a meaning: index 0 is a heading, index 1 stands for all tasks, the
  // caller's "number: name" entries follow, and the last item is "None". cbAutoTaskCloseUp relies
  // on this layout.
  cbAutoTask->addItem(_("Automatic backups") + QLatin1Char(':'));
  cbAutoTask->addItem(QStringLiteral("0: ") + _("All \"By request\""));
  cbAutoTask->addItems(CommaTextToList(AAutoTasks));
  cbAutoTask->addItem(_("None"));
  cbAutoTask->setMaxVisibleItems(cbAutoTask->count());
  int widest = 0;
  for (int i = 0; i < cbAutoTask->count(); ++i)
    widest = qMax(widest, cbAutoTask->fontMetrics().horizontalAdvance(cbAutoTask->itemText(i)));
  // The list is 20 pixels wider than the box, and both widths are capped. A widest text of 150
  // gives a box of 160 and a list of at least 180; one of 300 gives 201 and 221.
  cbAutoTask->view()->setMinimumWidth(qMin(widest + 10 + 20, 201 + 20));
  cbAutoTask->resize(qMin(widest + 10, 201), cbAutoTask->sizeHint().height());

  // The defaults have to be set before ReadOptions, which changes just what its tokens name.
  AutoTaskNr = -1;
  ActErr = 0;
  FAct.clear();
  SetStatusIndex(1);
  rbNone->setChecked(true);
  cbSplash->setChecked(true);
  cbAction->setChecked(true);
  cbAction->setVisible(true);
  cbParallel->setChecked(false);
  // Left open: the box starts as the caller last stored it (1: checked).
  cbRunAs->setChecked(RunAsStat == 1);
  cbRunAs->setVisible(RunAsStat >= 0);
  bbErrorAction->setEnabled(false);
  bbErrorAction->setToolTip(QString());
  // Has to follow the visibility settings above, because "parallel" is accepted only while
  // cbParallel is not hidden.
  ReadOptions(Options);
  PlaceForm(this, QPoint(-1, -1));
  edShortcut->setFocus();
  if (exec() != mrOk) return false;

  Shortcut = edShortcut->text();
  Description = edDescription->text();
  AutoTask = AutoTaskNr;
  Options = BuildOptions();
  // Tests isHidden, not isVisible: after exec() the dialog is closed and all its controls are
  // invisible, while isHidden still tells whether this box itself was switched off. A caller's
  // negative value is therefore kept.
  if (!cbRunAs->isHidden()) RunAsStat = cbRunAs->isChecked() ? 1 : 0;
  return true;
}

// Takes the option text apart token by token. An option that has a control sets it and is not kept
// as text; any other one goes to FOpt, so that BuildOptions can append it again. A known option
// with an unknown value sets nothing and is dropped.
void TDesktopIconDialog::ReadOptions(const QString &Options) {
  FOpt.clear();
  QString rest = Options;
  while (!rest.trimmed().isEmpty()) {
    // Cuts the token off rest, which is what brings the loop to its end.
    const QString token = CutNextQuotedToken(rest, u' ', u'"');
    QString opt;
    // Empty tokens and words that are not options are passed over and do not reappear in the
    // result.
    if (token.isEmpty() || !IsCommandLineOption(token, &opt)) continue;
    // ReadOptionValue leaves just the value in opt, so the complete option is saved for the branch
    // that keeps it as text.
    const QString option = opt;
    QRadioButton *checked = nullptr;
    if (ReadOptionValue(opt, QStringLiteral("end"))) {
      const QList<QPair<const char *, QRadioButton *>> ends = {{"logoff", rbLogoff},
                                                               {"restart", rbRestart},
                                                               {"shutdown", rbShutdown},
                                                               {"lockdown", rbLockDown},
                                                               {"hybrid", rbHybridDown}};
      for (const auto &e : ends)
        if (MatchesOption(opt, QLatin1String(e.first))) {
          checked = e.second;
          break;
        }
    } else if (ReadOptionValue(opt, QStringLiteral("suspend"))) {
      if (MatchesOption(opt, QStringLiteral("standby")))
        checked = rbStandby;
      else if (MatchesOption(opt, QStringLiteral("hibernate")))
        checked = rbHibernate;
    } else if (ReadOptionValue(opt, QStringLiteral("prompt"))) {
      // The numbers are status indexes and have to agree with kPromptValues: "error" selects
      // button 3, which is written as "error" again.
      const QList<QPair<const char *, int>> prompts = {
          {"quiet", 0}, {"wait", 2}, {"error", 3}, {"delay", 1}, {"silent", 4}};
      for (const auto &p : prompts)
        if (MatchesOption(opt, QLatin1String(p.first))) {
          SetStatusIndex(p.second);
          break;
        }
    } else if (MatchesOption(opt, QStringLiteral("hide"))) {
      cbSplash->setChecked(true);
    } else if (MatchesOption(opt, QStringLiteral("parallel"))) {
      // Read back rather than kept, so that OK does not write it twice;
      // it means nothing for a single task.
      if (!cbParallel->isHidden()) {
        cbParallel->setChecked(true);
        // setChecked does not send clicked, so the dependent state of cbAction is updated by hand.
        cbParallelClick();
      }
    } else if (MatchesOption(opt, QStringLiteral("noaction"))) {
      cbAction->setChecked(false);
    } else if (ReadOptionValue(opt, QStringLiteral("erractions"))) {
      qint64 mask = 0;
      // Accepts masks of five bits, 0 to 31. A value such as 40, or text that is no number, leaves
      // ActErr as it was.
      if (TryStrToInt64(opt, mask) && mask >= 0 && mask <= 31) ActErr = qint32(mask);
    } else {
      // Kept as it came; quoted again when it holds a blank or a quote, so
      // that it stays one argument.
      FOpt += QLatin1Char(' ') + QuoteIfContains(QLatin1Char('-') + option, {u' ', u'\t', u'"'});
    }
    // Reached for the "end" and "suspend" options. With several of them the last one wins, as the
    // radio buttons exclude each other. The call to rbActionClick sets FAct and enables the error
    // button, which checking the button alone would not do.
    if (checked) {
      checked->setChecked(true);
      rbActionClick(checked);
    }
  }
}

// The counterpart of ReadOptions. With the status "Close automatically", the splash box and
// cbAction checked and no follow-up action, it writes "prompt" with "delay", then "hide", then the
// kept options.
QString TDesktopIconDialog::BuildOptions() const {
  // The limits protect the table: with no button checked, -1 becomes 0 and "quiet" is written.
  QString s = CmdOptionStr(QStringLiteral("prompt"),
                           QLatin1String(kPromptValues[qBound(0, StatusIndex(), 4)]));
  if (cbParallel->isChecked()) s += CmdOption(QStringLiteral("parallel"));
  if (cbSplash->isChecked()) s += CmdOption(QStringLiteral("hide"));
  // While tasks run in parallel cbAction is hidden, so its state is not written.
  if (!cbAction->isChecked() && !cbParallel->isChecked())
    s += CmdOption(QStringLiteral("noaction"));
  const QList<QRadioButton *> actions = ActionButtons();
  // Starts at 1, because entry 0 has null pointers instead of texts.
  for (int i = 1; i < actions.size(); ++i)
    if (actions[i]->isChecked())
      s += CmdOptionStr(QLatin1String(kActionOptions[i].Name),
                        QLatin1String(kActionOptions[i].Value));
  // An empty mask is the default and needs no option.
  if (ActErr > 0) s += CmdOptionInt(QStringLiteral("erractions"), ActErr);
  // Entries of FOpt start with a blank of their own, so nothing has to be put between.
  return s + FOpt;
}

// Brings the error button in line with the chosen action. Without a Sender the name from the last
// call stays in FAct.
void TDesktopIconDialog::rbActionClick(QRadioButton *Sender) {
  const bool active = !rbNone->isChecked();
  bbErrorAction->setEnabled(active);
  if (Sender) FAct = plainCaption(Sender);
  bbErrorAction->setToolTip(active ? SafeFormat(_("Disable %s on errors"), {FAct}) : QString());
}

void TDesktopIconDialog::bbErrorActionClick() {
  if (rbNone->isChecked()) return;
  // Works on a copy, so ActErr changes only when the selection was confirmed.
  qint32 mask = ActErr;
  if (SelectErrorActions(BottomRightPos(bbErrorAction), FAct, mask)) ActErr = mask;
}

void TDesktopIconDialog::btAutoTaskClick() {
  const QRect field = edTasks->geometry();
  // Puts the box under the task field with equal right edges: with the field's right edge at 400
  // and a box 161 wide, x is 240 and the box covers 240 to 400.
  cbAutoTask->move(field.right() - cbAutoTask->width() + 1, field.bottom() + 1);
  // No current item, so closing the list without a choice is seen as "none" and not as the
  // previous choice.
  cbAutoTask->setCurrentIndex(-1);
  cbAutoTask->show();
  // The box belongs to no layout and overlaps its neighbours, so it must be on top before its list
  // opens.
  cbAutoTask->raise();
  cbAutoTask->showPopup();
}

// Takes over the choice from the list. "3: Daily" gives number 3 and the text "Automatic backup 3:
// Daily"; "0: ..." stands for all tasks by request.
void TDesktopIconDialog::cbAutoTaskCloseUp() {
  cbAutoTask->hide();
  const int index = cbAutoTask->currentIndex();
  qint64 nr = -1;
  QString rest;
  // Leaves out the heading, the last item "None" and -1 for no choice. An entry without a number
  // also keeps -1 and is treated like them.
  if (index > 0 && index < cbAutoTask->count() - 1) {
    rest = cbAutoTask->itemText(index);
    nr = CutNextInt(rest, u':', -1);
  }
  if (nr > 0) {
    AutoTaskNr = qint32(nr);
    edTasks->setText(SafeFormat(_("Automatic backup %u: "), {AutoTaskNr}) + rest.trimmed());
  } else if (nr == 0) {
    AutoTaskNr = 0;
    // The rest is not trimmed here, as its leading blank separates it from the colon.
    edTasks->setText(_("Automatic backups") + QLatin1Char(':') + rest);
  } else {
    // Back to the given tasks: task text and description return to the values Execute started
    // with, and a description typed since then is replaced too.
    AutoTaskNr = -1;
    edTasks->setText(FTaskText);
    edDescription->setText(FDesc);
    cbAction->setVisible(true);
    return;
  }
  // The new task text also becomes the description, in place of whatever stood there.
  edDescription->setText(edTasks->text());
  cbAction->setVisible(false);
}

void TDesktopIconDialog::cbParallelClick() { cbAction->setVisible(!cbParallel->isChecked()); }

// For a focused edit without a tool tip F11 shows the caption of its label instead. An edit with a
// tool tip, such as the list of several tasks, is left to the base class.
bool TDesktopIconDialog::ShowHintKey(QKeyEvent *e) {
  if (e->key() != Qt::Key_F11) return false;
  if (auto *edit = qobject_cast<QLineEdit *>(focusWidget())) {
    if (edit->toolTip().isEmpty() && FLabels.contains(edit)) {
      QString text = FLabels.value(edit)->text();
      text.remove(QLatin1Char('&'));
      ShowTypedMsg(text, mdtCustom);
      return true;
    }
  }
  return TModalForm::ShowHintKey(e);
}

// F1 combined with a modifier and all other keys go on to the base class.
void TDesktopIconDialog::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
    ShowHelpTopic(QStringLiteral("cv-dlink.html"));
    return;
  }
  TModalForm::keyPressEvent(e);
}

bool ExecuteDesktopIconDialog(const QString &ACaption, const QString &ATasks,
                              const QString &AAutoTasks, QString &Shortcut, QString &Description,
                              QString &Options, qint32 &RunAsStat, qint32 &AutoTask) {
  TDesktopIconDialog dlg;
  return dlg.Execute(ACaption, ATasks, AAutoTasks, Shortcut, Description, Options, RunAsStat,
                     AutoTask);
}

// For callers without these two features: -1 hides the administrator box and the empty list hides
// the button for automatic tasks, so both outputs can be ignored.
bool ExecuteDesktopIconDialog(const QString &ACaption, const QString &ATasks, QString &Shortcut,
                              QString &Description, QString &Options) {
  qint32 runAs = -1, autoTask = -1;
  return ExecuteDesktopIconDialog(ACaption, ATasks, QString(), Shortcut, Description, Options,
                                  runAs, autoTask);
}

bool EditDesktopIcon(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
                     QString &Shortcut, QString &Description, QString &Options, bool &RunAs,
                     qint32 &AutoTask) {
  // Never negative, so the administrator box is shown here. RunAs is written back after OK only.
  qint32 stat = RunAs ? 1 : 0;
  if (!ExecuteDesktopIconDialog(ACaption, ATasks, AAutoTasks, Shortcut, Description, Options, stat,
                                AutoTask))
    return false;
  RunAs = stat == 1;
  return true;
}

// Joins file names in the form that Execute splits again: the files "a b" and "c" become "a b" in
// quotes, a blank, and c, which count as two tasks.
QString TaskListText(const QStringList &TaskFiles) {
  QStringList items;
  for (const QString &file : TaskFiles) items << QuoteIfContains(file, {u' ', u'\t', u'"'});
  return items.join(QLatin1Char(' '));
}

// The parts are joined without separators, so Options has to begin with a blank of its own.
// "force" is added here and is not part of Options: read back by ReadOptions it would be kept in
// FOpt and then written twice.
QString TaskShortcutArguments(const QString &ATasks, const QString &Options) {
  return ATasks.trimmed() + CmdOption(QStringLiteral("force")) + Options;
}

// The link starts in the program's own directory. The result is that of CreateShellLink, passed on
// unchanged.
int32_t CreateTaskShortcut(const QString &LinkName, const QString &Program, const QString &ATasks,
                           const QString &Options, const QString &Description, bool RunAs) {
  return CreateShellLink(LinkName, Program, TaskShortcutArguments(ATasks, Options),
                         QFileInfo(Program).absolutePath(), Description, RunAs);
}
