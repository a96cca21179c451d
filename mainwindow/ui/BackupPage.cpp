#include "BackupPage.h"

#include "BackupConsts.h"
#include "MainWindow.h"
#include "ProgramInit.h"
#include "CvUtils.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

int TTaskSearch::Next(const QStringList &Entries, const QString &Text, QString *Message) {
  if (!Text.isEmpty()) {
    for (int i = qMax(0, FindLast); i < Entries.size(); ++i) {
      if (Entries.at(i).contains(Text, Qt::CaseInsensitive)) {
        FindLast = i + 1;
        return i;
      }
    }
  }
  if (Message)
    *Message = FindLast != 0 ? _("No more matching tasks found!") : _("No matching task found!");
  FindLast = 0;
  return -1;
}

BackupPage::BackupPage(MainWindow *Window) : MainWindowPage(Window) {
  setObjectName(QStringLiteral("tsBackup"));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  lbMyBackups = new QListWidget(this);
  lbMyBackups->setObjectName(QStringLiteral("lbMyBackups"));
  top->addWidget(lbMyBackups, 1);
  sbErrorStatus = new QToolButton(this);
  sbErrorStatus->setObjectName(QStringLiteral("sbErrorStatus"));
  sbErrorStatus->setIcon(Window->StatusIcons(1));
  sbErrorStatus->setIconSize(QSize(24, 24));
  sbErrorStatus->setAutoRaise(true);
  sbErrorStatus->setVisible(false);
  top->addWidget(sbErrorStatus, 0, Qt::AlignTop);
  layout->addLayout(top, 1);

  pnFind = new QWidget(this);
  pnFind->setObjectName(QStringLiteral("pnFind"));
  auto *find = new QHBoxLayout(pnFind);
  find->setContentsMargins(0, 0, 0, 0);
  edFind = new QLineEdit(pnFind);
  edFind->setObjectName(QStringLiteral("edFind"));
  sbFind = new QToolButton(pnFind);
  sbFind->setObjectName(QStringLiteral("sbFind"));
  sbFind->setIcon(Window->StatusIcons(2));
  sbFindClear = new QToolButton(pnFind);
  sbFindClear->setObjectName(QStringLiteral("sbFindClear"));
  sbFindClear->setIcon(Window->StatusIcons(3));
  find->addWidget(edFind, 1);
  find->addWidget(sbFind);
  find->addWidget(sbFindClear);
  layout->addWidget(pnFind);

  connect(sbFind, &QToolButton::clicked, this, &BackupPage::FindNext);
  connect(sbFindClear, &QToolButton::clicked, this, &BackupPage::ClearFind);
  connect(edFind, &QLineEdit::returnPressed, this, &BackupPage::FindNext);
  connect(sbErrorStatus, &QToolButton::clicked, this, &BackupPage::ErrorStatusClick);
  connect(lbMyBackups, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Row >= 0) this->Window()->Frame().Settings.CurrentTask = lbMyBackups->item(Row)->text();
  });
  Retranslate();
  SettingsChanged();
}

QString BackupPage::Title() const { return _("Data backups"); }

void BackupPage::Retranslate() {
  edFind->setPlaceholderText(_("Find task"));
  sbFind->setToolTip(_("Find next"));
  sbFindClear->setToolTip(_("Clear"));
  sbErrorStatus->setToolTip(_("Errors have occurred"));
}

void BackupPage::SettingsChanged() {
  const QSignalBlocker block(lbMyBackups);
  lbMyBackups->clear();
  for (const TTaskListItem &item : Window()->Frame().Settings.MyBackup)
    if (!item.Comment) lbMyBackups->addItem(item.Text);
  SelectCurrentTask();
}

void BackupPage::PageShown() { ShowErrorStatus(); }

void BackupPage::ShowErrorStatus() { sbErrorStatus->setVisible(ErrorRunCount > 0); }

bool BackupPage::SelectCurrentTask() {
  if (lbMyBackups->count() == 0) return false;
  const QString current = Window()->Frame().Settings.CurrentTask;
  const QList<QListWidgetItem *> hits = lbMyBackups->findItems(current, Qt::MatchExactly);
  lbMyBackups->setCurrentItem(hits.isEmpty() ? lbMyBackups->item(0) : hits.constFirst());
  return true;
}

QString BackupPage::CurrentTaskFile() const {
  const QString task = Window()->Frame().Settings.CurrentTask;
  if (task.isEmpty()) return {};
  return ExpandTaskFileName(task, QStringLiteral("buj"));
}

void BackupPage::FindNext() {
  QStringList entries;
  for (int i = 0; i < lbMyBackups->count(); ++i) entries.append(lbMyBackups->item(i)->text());
  QString message;
  const int hit = Search.Next(entries, edFind->text(), &message);
  if (hit < 0) {
    ShowErrorMsgAt(BottomLeftPos(edFind), message);
    return;
  }
  Window()->Frame().Settings.CurrentTask = entries.at(hit);
  lbMyBackups->setCurrentRow(hit);
}

void BackupPage::ClearFind() {
  edFind->clear();
  edFind->setFocus();
  Search.Clear();
}

void BackupPage::ErrorStatusClick() {
  const int answer = SelectOption(
      MakeCaption(QString(), QString()),
      _("Errors have occurred during backups!\r\nDo you want to display the error log?"),
      mtConfirmation, TFontStyles(), {_("Yes"), _("Ignore")});
  if (answer < 0) return;
  ErrorRunCount = 0;
  if (answer == 0) Window()->ShowErrorLog();
  sbErrorStatus->setVisible(false);
  Window()->ShowStatusIcon();
}

bool BackupPage::Command(TMainCommand Command, int) {
  switch (Command) {
    case TMainCommand::Enter:
      if (edFind->hasFocus()) {
        FindNext();
        return true;
      }
      return false;
    default: return false;
  }
}
