/*
 * Lets the user choose the groups and run options of a starter job and turns the choice into a
 * command line. Execute first resets the controls, then ParseStarterOptions reads the given
 * command line into them, and after OK the command line is built again from Options. The controls
 * hold most of the state between these steps; FIniPath and FActErr carry two values of the command
 * line that have no input control here. The base class closes the dialog with OK only after done
 * has accepted the input.
 */
#include "ShortcutDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "PathUtils.h"
#include "ScheduledJobs.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

TShortcutDialog::TShortcutDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ShortcutDialog"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *main = new QVBoxLayout(this);
  auto *columns = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  left->addWidget(new QLabel(_("Select backup groups"), this));
  lbConfigs = new QListWidget(this);
  lbConfigs->setObjectName(QStringLiteral("lbConfigs"));
  lbConfigs->setSelectionMode(QAbstractItemView::MultiSelection);
  left->addWidget(lbConfigs, 1);
  columns->addLayout(left, 1);

  rgAction = new QGroupBox(_("Action after backups"), this);
  rgAction->setObjectName(QStringLiteral("rgAction"));
  auto *actions = new QVBoxLayout(rgAction);
  ActionButtons = new QButtonGroup(this);
  const QString captions[] = {_("None"),   _("Prompt"),   _("Standby"), _("Hibernate"),
                              _("Logoff"), _("Shutdown"), _("Restart")};
  // The button ids are the action values and also index captions, so the captions must stay in the
  // order of the enumeration, with saNone as 0.
  for (int i = saNone; i <= saRestart; ++i) {
    auto *b = new QRadioButton(captions[i], rgAction);
    b->setObjectName(QStringLiteral("rbAction%1").arg(i));
    ActionButtons->addButton(b, i);
    actions->addWidget(b);
  }
  cbTerm = new QCheckBox(_("Terminate all running programs before starting backups"), rgAction);
  cbTerm->setObjectName(QStringLiteral("cbTerm"));
  actions->addWidget(cbTerm);
  columns->addWidget(rgAction);
  main->addLayout(columns, 1);

  auto *name = new QHBoxLayout;
  laName = new QLabel(_("Name of shortcut:"), this);
  edName = new QLineEdit(this);
  edName->setObjectName(QStringLiteral("edName"));
  laName->setBuddy(edName);
  name->addWidget(laName);
  name->addWidget(edName, 1);
  main->addLayout(name);
  cbWritelog = new QCheckBox(_("Write log file"), this);
  cbWritelog->setObjectName(QStringLiteral("cbWritelog"));
  main->addWidget(cbWritelog);
  cbLockScreen = new QCheckBox(_("Lock screen during backup"), this);
  cbLockScreen->setObjectName(QStringLiteral("cbLockScreen"));
  main->addWidget(cbLockScreen);
  main->addWidget(new QLabel(_("Path for settings and log:"), this));
  lbIniPath = new QLabel(this);
  lbIniPath->setObjectName(QStringLiteral("lbIniPath"));
  main->addWidget(lbIniPath);
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);
  connect(ActionButtons, &QButtonGroup::idToggled, this, [this] { ActionChanged(); });
}

void TShortcutDialog::ActionChanged() {
  // Relies on the order of the actions: those before saStandby, and the id -1 of no checked
  // button, cannot be combined with terminating programs. The tick is removed as well as disabled,
  // because Options reads it even from a disabled box.
  const bool canTerminate = ActionButtons->checkedId() >= saStandby;
  cbTerm->setEnabled(canTerminate);
  if (!canTerminate) cbTerm->setChecked(false);
}

TStarterRunOptions TShortcutDialog::Options() const {
  TStarterRunOptions o;
  for (int i = 0; i < lbConfigs->count(); ++i)
    if (lbConfigs->item(i)->isSelected()) o.Groups << lbConfigs->item(i)->text();
  // checkedId is -1 when no button is checked; that becomes action 0.
  o.Action = TStarterAction(qMax(0, ActionButtons->checkedId()));
  o.Terminate = cbTerm->isChecked();
  o.WriteLog = cbWritelog->isChecked();
  // isHidden tells whether the box itself was hidden, even while the dialog is not on screen yet.
  // isVisible would be false at that time, and Execute needs the answer before exec.
  o.LockScreen = !cbLockScreen->isHidden() && cbLockScreen->isChecked();
  o.IniPath = FIniPath;
  o.ActErr = FActErr;
  return o;
}

void TShortcutDialog::ParseStarterOptions(const QString &CmdLine) {
  // The parser starts from the state of the controls, so a field it does not set keeps the value
  // shown. Execute therefore resets the controls before it calls this.
  TStarterRunOptions o = Options();
  QStringList groups;
  for (int i = 0; i < lbConfigs->count(); ++i) groups << lbConfigs->item(i)->text();
  ::ParseStarterOptions(CmdLine, groups, !cbLockScreen->isHidden(), o);
  for (int i = 0; i < lbConfigs->count(); ++i)
    lbConfigs->item(i)->setSelected(o.Groups.contains(groups[i]));
  // Must come before cbTerm is set: a change of action runs ActionChanged, which may clear that
  // box. The action has to be one of the ids made in the constructor.
  ActionButtons->button(o.Action)->setChecked(true);
  cbTerm->setChecked(o.Terminate);
  cbWritelog->setChecked(o.WriteLog);
  cbLockScreen->setChecked(o.LockScreen);
  FIniPath = o.IniPath;
  FActErr = o.ActErr;
}

QString TShortcutDialog::BuildStarterOptions() const { return ::BuildStarterOptions(Options()); }

bool TShortcutDialog::Execute(const QString &ATitle, const QString &ACaption, bool AShowLock,
                              const QString &ConfigList, QString &AName, QString &CmdLine,
                              const QString &APrompt) {
  setWindowTitle(ATitle);
  OKBtn->setText(APrompt.isEmpty() ? _("OK") : APrompt);
  laName->setText(ACaption);
  laName->setHidden(ACaption.isEmpty());
  edName->setHidden(ACaption.isEmpty());
  edName->setText(AName);
  lbConfigs->clear();
  lbConfigs->addItems(CommaTextToList(ConfigList));
  // These defaults, and the hiding of the lock box, must be in place before ParseStarterOptions,
  // which takes them as its starting values.
  ActionButtons->button(saNone)->setChecked(true);
  FActErr = 0;
  FIniPath.clear();
  cbWritelog->setChecked(false);
  cbLockScreen->setHidden(!AShowLock);
  cbLockScreen->setChecked(false);
  ParseStarterOptions(CmdLine);
  // The fallback is for display only. FIniPath stays empty, so Options still reports that no path
  // was given.
  const QString path = FIniPath.isEmpty() ? SettingsDir : FIniPath;
  lbIniPath->setText(
      MinimizeName(path, lbIniPath->fontMetrics(), qMax(200, lbConfigs->sizeHint().width())));
  lbIniPath->setToolTip(path);
  // Needed even after parsing: if the action was saNone before and after, no toggle signal came
  // and cbTerm would keep its old enabled state.
  ActionChanged();
  // Without OK, AName and CmdLine are left as the caller passed them.
  if (exec() != mrOk) return false;
  AName = edName->text();
  CmdLine = StarterCommandLine(Options());
  return true;
}

// Checks the input for mrOk only; other results go straight to the base class. A refusal returns
// before the base call, so the dialog stays open for correction. The name is checked only when its
// field is offered, and the first problem found is the one reported.
void TShortcutDialog::done(int r) {
  if (r == mrOk) {
    const TStarterRunOptions o = Options();
    QString refusal;
    if (o.Groups.isEmpty()) {
      refusal = _("Please select at least one backup group!");
    } else if (!edName->isHidden() && edName->text().trimmed().isEmpty()) {
      refusal = _("Please specify a name for this task!");
    } else if (!edName->isHidden() && !IsValidFileName(edName->text())) {
      refusal = SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                           {edName->text(), QStringLiteral("* ? < > : \" / \\ |")});
    } else {
      // A group name becomes one argument in double quotes; a quote of its
      // own would end it early.
      for (const QString &group : o.Groups)
        if (IsUnsafeArgumentText(group)) {
          refusal = SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                               {group, QStringLiteral("\"")});
          break;
        }
      if (refusal.isEmpty() && IsUnsafeArgumentText(o.IniPath))
        refusal = SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                             {o.IniPath, QStringLiteral("\"")});
    }
    if (!refusal.isEmpty()) {
      ShowErrorMsg(QLatin1Char('|') + refusal);  // "|" of the text is no caption
      return;
    }
  }
  TModalForm::done(r);
}
