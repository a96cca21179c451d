/*
 * Keeps the user's list of backup tasks and comment lines, and shows, edits, schedules and starts
 * the chosen tasks. The list widget itself holds the entries: handlers read them with Items(),
 * change the copy, put it back with SetItems() and pass it to the settings with SaveEntries().
 * CurrentTask, the full path that most buttons act on, ties the list to the information panel and
 * is set by ShowTaskInfo(). SetItems() blocks the list's signals, so a handler that may change the
 * current task calls SelectCurrentTask() afterwards. Free space of a destination comes later from
 * a thread, matched by a query number.
 */
#include "BackupPage.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "InputTextDlg.h"
#include "IniFileUtils.h"
#include "LogDialog.h"
#include "MainWindow.h"
#include "MemoDlg.h"
#include "PathUtils.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "SchedulePages.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "TaskSchedulerPage.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Attached to a list entry: 1 for a comment line.
constexpr int CommentRole = Qt::UserRole;

// Pads to six hex digits, so 0x0000FF becomes "color: #0000ff;" and not the invalid "#ff". The
// width is a minimum: a value with an alpha byte would give eight digits, so callers pass plain
// RGB.
QString ColourStyle(quint32 Rgb) {
  return QStringLiteral("color: #%1;").arg(Rgb, 6, 16, QLatin1Char('0'));
}

// The items of a comma text, one per line: cut at commas, a double-quoted
// item runs to its closing quote (doubled quotes inside).
QStringList CommaItems(const QString &Text) {
  // The loop relies on CutNextTaskName() taking the item it returns off the front of rest.
  QStringList items;
  QString rest = Text;
  while (!rest.isEmpty()) items << CutNextTaskName(rest);
  // An empty text still gives one empty item, so callers get at least one line.
  if (items.isEmpty()) items << QString();
  return items;
}

}  // namespace

// Looks from FindLast to the end without wrapping round. A hit in row 4 sets FindLast to 5, so the
// next call goes on behind it. A miss sets it back to 0, and the call after that starts at the top
// again. An empty search text counts as a miss.
int TTaskSearch::Next(const QStringList &Entries, const QString &Text, QString *Message) {
  if (!Text.isEmpty()) {
    for (int i = qMax(0, FindLast); i < Entries.size(); ++i) {
      if (Entries.at(i).contains(Text, Qt::CaseInsensitive)) {
        FindLast = i + 1;
        return i;
      }
    }
  }
  // The message must be chosen before FindLast is reset: a value other than 0 means there was an
  // earlier hit, hence "No more matching tasks".
  if (Message)
    *Message = FindLast != 0 ? _("No more matching tasks found!") : _("No matching task found!");
  FindLast = 0;
  return -1;
}

// Builds the list on the left and the information panel on the right, then connects the signals.
// The starter gets this program's own path, because batches run as further instances of it.
// Retranslate() and SettingsChanged() come last, since they use widgets from both halves.
BackupPage::BackupPage(MainWindow *Window)
    : MainWindowPage(Window),
      FStarter(std::make_unique<TBackupStarter>(QCoreApplication::applicationFilePath())) {
  setObjectName(QStringLiteral("tsBackup"));
  // Returns the widget with its own type, so that creating, naming and assigning fit into one
  // expression.
  const auto named = [](auto *Widget, const char *Name) {
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
  };
  auto *layout = new QHBoxLayout(this);

  // The list with its buttons and the search panel.
  auto *left = new QVBoxLayout;
  auto *top = new QHBoxLayout;
  lbMyBackups = named(new QListWidget(this), "lbMyBackups");
  // Several rows can be selected while one is the current row. The panel follows the current row;
  // moving, removing and starting look at the selected rows.
  lbMyBackups->setSelectionMode(QAbstractItemView::ExtendedSelection);
  top->addWidget(lbMyBackups, 1);
  auto *listButtons = new QVBoxLayout;
  // Adds each button below the one before, so the order of the calls is the order on screen.
  const auto tool = [&](const char *Name, const char *Icon) {
    auto *b = named(new QToolButton(this), Name);
    b->setIcon(QIcon::fromTheme(QLatin1String(Icon)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    listButtons->addWidget(b);
    return b;
  };
  bbBuOpen = tool("bbBuOpen", "document-open");
  bbBuNew = tool("bbBuNew", "document-new");
  bbComment = tool("bbComment", "insert-text");
  bbBuSort = tool("bbBuSort", "view-sort-ascending");
  bbBuUp = tool("bbBuUp", "go-up");
  bbBuDown = tool("bbBuDown", "go-down");
  bbBuRemove = tool("bbBuRemove", "list-remove");
  bbBuRemAll = tool("bbBuRemAll", "edit-clear-all");
  listButtons->addStretch(1);
  sbErrorStatus = named(new QToolButton(this), "sbErrorStatus");
  sbErrorStatus->setIcon(Window->StatusIcons(1));
  sbErrorStatus->setIconSize(QSize(24, 24));
  sbErrorStatus->setAutoRaise(true);
  // Stays hidden until ShowErrorStatus() finds ErrorRunCount above 0.
  sbErrorStatus->setVisible(false);
  listButtons->addWidget(sbErrorStatus, 0, Qt::AlignHCenter);
  top->addLayout(listButtons);
  left->addLayout(top, 1);

  pnFind = named(new QWidget(this), "pnFind");
  auto *find = new QHBoxLayout(pnFind);
  find->setContentsMargins(0, 0, 0, 0);
  edFind = named(new QLineEdit(pnFind), "edFind");
  sbFind = named(new QToolButton(pnFind), "sbFind");
  sbFind->setIcon(Window->StatusIcons(2));
  sbFindClear = named(new QToolButton(pnFind), "sbFindClear");
  sbFindClear->setIcon(Window->StatusIcons(3));
  find->addWidget(edFind, 1);
  find->addWidget(sbFind);
  find->addWidget(sbFindClear);
  left->addWidget(pnFind);
  layout->addLayout(left, 1);

  // The information panel of the current task.
  auto *right = new QVBoxLayout;
  paBackupInfo = named(new QWidget(this), "paBackupInfo");
  auto *info = new QGridLayout(paBackupInfo);
  info->setContentsMargins(0, 0, 0, 0);
  laBackupName = named(new QLabel(paBackupInfo), "laBackupName");
  QFont bold = laBackupName->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  laBackupName->setFont(bold);
  auto *icons = new QHBoxLayout;
  icons->addWidget(laBackupName, 1);
  // The icons start hidden; ShowTaskInfo() shows those that apply to the current task.
  const auto icon = [&](const char *Name, const char *Theme) {
    auto *l = named(new QLabel(paBackupInfo), Name);
    l->setPixmap(QIcon::fromTheme(QLatin1String(Theme)).pixmap(20, 20));
    l->setVisible(false);
    icons->addWidget(l);
    return l;
  };
  imgMode = icon("imgMode", "package-x-generic");
  imgSched = icon("imgSched", "view-calendar");
  imgUser = icon("imgUser", "user-identity");
  imgExec = icon("imgExec", "system-run");
  imgMail = icon("imgMail", "mail-send");
  imgSec = icon("imgSec", "edit-copy");
  info->addLayout(icons, 0, 0, 1, 2);
  meBackupDesc = named(new QPlainTextEdit(paBackupInfo), "meBackupDesc");
  meBackupDesc->setReadOnly(true);
  // Mouse events of a scrolling text field arrive at its viewport, so the filter for the double
  // click has to sit there and not on the field itself.
  meBackupDesc->viewport()->installEventFilter(this);
  // Lets eventFilter() notice a change of palette or style. The filter reads meBackupDesc for each
  // event, so that widget must exist before this call.
  lbMyBackups->installEventFilter(this);
  // Room for about four lines, in step with ShowTaskDescription(), which allows the scroll bar
  // from four lines on.
  meBackupDesc->setMaximumHeight(4 * meBackupDesc->fontMetrics().lineSpacing() + 12);
  info->addWidget(meBackupDesc, 1, 0, 1, 2);
  laLastBuTime = named(new QLabel(paBackupInfo), "laLastBuTime");
  info->addWidget(laLastBuTime, 2, 0, 1, 2);
  laBuDest = named(new QLabel(paBackupInfo), "laBuDest");
  edBuDest = named(new QLineEdit(paBackupInfo), "edBuDest");
  edBuDest->setReadOnly(true);
  info->addWidget(laBuDest, 3, 0);
  info->addWidget(edBuDest, 3, 1);
  pbInfo = named(new QLabel(paBackupInfo), "pbInfo");
  info->addWidget(pbInfo, 4, 0, 1, 2);
  laBuMethod = named(new QLabel(paBackupInfo), "laBuMethod");
  laBuSync = named(new QLabel(paBackupInfo), "laBuSync");
  info->addWidget(laBuMethod, 5, 0, 1, 2);
  info->addWidget(laBuSync, 6, 0, 1, 2);
  paTaskLog = named(new QPushButton(paBackupInfo), "paTaskLog");
  paTaskLog->setFlat(true);
  paTaskLog->setStyleSheet(QStringLiteral("text-align: left;"));
  info->addWidget(paTaskLog, 7, 0, 1, 2);
  lbTimeSched = named(new QListWidget(paBackupInfo), "lbTimeSched");
  lbTimeSched->setMaximumHeight(3 * lbTimeSched->fontMetrics().lineSpacing() + 12);
  info->addWidget(lbTimeSched, 8, 0, 1, 2);
  info->setColumnStretch(1, 1);
  right->addWidget(paBackupInfo);
  right->addStretch(1);
  auto *buttons = new QGridLayout;
  const auto button = [&](const char *Name, const char *Theme, int Row, int Column) {
    auto *b = named(new QPushButton(this), Name);
    b->setIcon(QIcon::fromTheme(QLatin1String(Theme)));
    buttons->addWidget(b, Row, Column);
    return b;
  };
  bbBuEdit = button("bbBuEdit", "document-edit", 0, 0);
  bbBuViewLog = button("bbBuViewLog", "document-preview", 0, 1);
  bbBuStart = button("bbBuStart", "media-playback-start", 1, 0);
  bbBuScheduler = button("bbBuScheduler", "appointment-new", 1, 1);
  bbBuShortcut = button("bbBuShortcut", "emblem-symbolic-link", 2, 1);
  right->addLayout(buttons);
  layout->addLayout(right, 1);

  connect(sbFind, &QToolButton::clicked, this, &BackupPage::FindNext);
  connect(sbFindClear, &QToolButton::clicked, this, &BackupPage::ClearFind);
  connect(edFind, &QLineEdit::returnPressed, this, &BackupPage::FindNext);
  connect(sbErrorStatus, &QToolButton::clicked, this, &BackupPage::ErrorStatusClick);
  // Also fires when code changes the current row, not just on a click. SetItems() and
  // SelectCurrentTask() therefore block the list's signals, while FindNext() lets them through.
  connect(lbMyBackups, &QListWidget::currentRowChanged, this, &BackupPage::ListClick);
  // Queued, because the handler opens dialogs and may rebuild the list, which deletes its items.
  // It runs after the list has finished with the mouse event, and it looks up the current row
  // again instead of using the item from the signal.
  connect(lbMyBackups, &QListWidget::itemDoubleClicked, this, &BackupPage::ListDblClick,
          Qt::QueuedConnection);
  connect(bbBuOpen, &QToolButton::clicked, this, &BackupPage::OpenClick);
  connect(bbBuNew, &QToolButton::clicked, this, &BackupPage::NewClick);
  connect(bbComment, &QToolButton::clicked, this, &BackupPage::CommentClick);
  connect(bbBuSort, &QToolButton::clicked, this, &BackupPage::SortClick);
  connect(bbBuUp, &QToolButton::clicked, this, [this] { MoveClick(-1); });
  connect(bbBuDown, &QToolButton::clicked, this, [this] { MoveClick(1); });
  connect(bbBuRemove, &QToolButton::clicked, this, &BackupPage::RemoveClick);
  connect(bbBuRemAll, &QToolButton::clicked, this, &BackupPage::RemoveAllClick);
  connect(bbBuEdit, &QPushButton::clicked, this, [this] { EditTask(0); });
  connect(bbBuViewLog, &QPushButton::clicked, this, &BackupPage::ViewLogClick);
  connect(paTaskLog, &QPushButton::clicked, this, &BackupPage::TaskLogClick);
  connect(bbBuStart, &QPushButton::clicked, this, &BackupPage::StartClick);
  connect(bbBuScheduler, &QPushButton::clicked, this, &BackupPage::SchedulerClick);
  connect(bbBuShortcut, &QPushButton::clicked, this, &BackupPage::ShortcutClick);
  Retranslate();
  SettingsChanged();
}

// Does not wait for a running query: its callback finds the page gone and just disposes of the
// thread.
BackupPage::~BackupPage() { AbandonVolumeQuery(); }

QString BackupPage::Title() const { return _("Data backups"); }

// Sets the fixed captions only. Texts that belong to a task come from ShowTaskInfo() and change
// language when it next runs. The blank at the end of "Start backup " is part of the translation
// key; StartClick() trims it for its dialog.
void BackupPage::Retranslate() {
  edFind->setPlaceholderText(_("Find task"));
  sbFind->setToolTip(_("Find next"));
  sbFindClear->setToolTip(_("Clear"));
  sbErrorStatus->setToolTip(_("Errors have occurred"));
  bbBuOpen->setText(_("Open"));
  bbBuNew->setText(_("New"));
  bbComment->setText(_("Comment"));
  bbBuSort->setText(_("Sort"));
  bbBuUp->setText(_("Up"));
  bbBuDown->setText(_("Down"));
  bbBuRemove->setText(_("Remove"));
  bbBuRemAll->setText(_("Remove all"));
  bbBuEdit->setText(_("Edit"));
  bbBuViewLog->setText(_("Show log"));
  bbBuStart->setText(_("Start backup "));
  bbBuScheduler->setText(_("Scheduled task"));
  bbBuShortcut->setText(_("Shortcut"));
  imgSched->setToolTip(_("Triggered by a scheduled task"));
  imgUser->setToolTip(_("Access to destination with user name"));
  imgExec->setToolTip(_("External programs"));
  imgMail->setToolTip(_("Send mail after backup"));
  imgSec->setToolTip(_("Security copies"));
  laBuDest->setText(_("Destination") + u':');
}

// ---- The list ---------------------------------------------------------------------------

TTaskListItems BackupPage::Items() const {
  // The widget is the working copy of the list, so this is the way to get the present entries. The
  // comment mark comes from the item's data and not from its text or font.
  TTaskListItems items;
  for (int i = 0; i < lbMyBackups->count(); ++i) {
    const QListWidgetItem *item = lbMyBackups->item(i);
    items.append({item->text(), item->data(CommentRole).toInt() == 1});
  }
  return items;
}

// The rows come in ascending order; RemoveClick() depends on that.
QList<int> BackupPage::SelectedRows() const {
  QList<int> rows;
  for (int i = 0; i < lbMyBackups->count(); ++i)
    if (lbMyBackups->item(i)->isSelected()) rows << i;
  return rows;
}

// Gives an empty text for a row outside the list as well as for a comment line, so callers can
// treat both as "no task here".
QString BackupPage::EntryOfRow(int Row) const {
  if (Row < 0 || Row >= lbMyBackups->count()) return {};
  const QListWidgetItem *item = lbMyBackups->item(Row);
  return item->data(CommentRole).toInt() == 1 ? QString() : item->text();
}

// A foreground set on an item does not follow the palette, so this runs after each rebuild and
// again from eventFilter() when the look changes.
void BackupPage::ColourComments() {
  // Royal blue on a light list, light sky blue on a dark one: both read
  // well (4.5:1 at least).
  const bool dark = lbMyBackups->palette().color(QPalette::Base).lightnessF() < 0.5;
  const QColor blue = dark ? QColor(0x87CEFA) : QColor(0x4169E1);
  for (int i = 0; i < lbMyBackups->count(); ++i)
    if (QListWidgetItem *item = lbMyBackups->item(i); item->data(CommentRole).toInt() == 1)
      item->setForeground(blue);
}

// Rebuilds the whole list. With the signals blocked ListClick() does not run, so CurrentTask and
// the panel stay as they were until the caller updates them. A Focused of -1 sets no current row,
// and row numbers outside the list are ignored.
void BackupPage::SetItems(const TTaskListItems &Items, const QList<int> &Selected, int Focused) {
  const QSignalBlocker block(lbMyBackups);
  // Deletes the items, so no item pointer may be kept across a call of SetItems().
  lbMyBackups->clear();
  for (const TTaskListItem &i : Items) {
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto *item = new QListWidgetItem(i.Text, lbMyBackups);
    item->setData(CommentRole, i.Comment ? 1 : 0);
    if (i.Comment) {
      QFont f = item->font();
      f.setItalic(true);
      item->setFont(f);
    }
  }
  ColourComments();
  // NoUpdate moves the current row without touching the selection, which is set from Selected
  // alone.
  if (Focused >= 0 && Focused < lbMyBackups->count())
    lbMyBackups->setCurrentRow(Focused, QItemSelectionModel::NoUpdate);
  for (int row : Selected)
    if (row >= 0 && row < lbMyBackups->count()) lbMyBackups->item(row)->setSelected(true);
}

void BackupPage::SaveEntries() { Window()->Frame().Settings.MyBackup = Items(); }

// CurrentTask has to be set between the two calls, because SelectCurrentTask() searches the new
// entries for it. If it is not among them, the first task takes its place, and once that one is
// read it is also stored in the settings.
void BackupPage::SettingsChanged() {
  SetItems(Window()->Frame().Settings.MyBackup, {}, -1);
  const QString current = Window()->Frame().Settings.CurrentTask;
  CurrentTask = ExpandTaskFileName(current, QStringLiteral("buj"));
  SelectCurrentTask();
}

void BackupPage::PageShown() { ShowErrorStatus(); }

void BackupPage::ShowErrorStatus() { sbErrorStatus->setVisible(ErrorRunCount > 0); }

// Finds the row of CurrentTask, or else takes the first task, and fills the panel from it. Signals
// are blocked so that ListClick() does not run as well, and the panel is filled by a direct call.
// True means that a task row was selected, even if its file could not be read.
bool BackupPage::SelectCurrentTask() {
  const QSignalBlocker block(lbMyBackups);
  lbMyBackups->clearSelection();
  // The search is offered when the entries do not fit into the list.
  const int rowHeight = lbMyBackups->count() > 0 ? lbMyBackups->sizeHintForRow(0) : 0;
  // With 20 entries of 18 pixels the list needs 360; a viewport of 300 shows the search panel.
  // This is worked out at each call, not when the window is resized.
  pnFind->setVisible(lbMyBackups->viewport()->height() < rowHeight * lbMyBackups->count());
  if (lbMyBackups->count() == 0) {
    ShowTaskInfo(QString());
    return false;
  }
  // An entry matches in two ways: as the path relative to CurrentTaskDir, ignoring case, or when
  // its expanded path equals CurrentTask exactly.
  const QString current = MakeRelativePath(CurrentTaskDir, CurrentTask);
  int row = -1, first = -1;
  for (int i = 0; i < lbMyBackups->count(); ++i) {
    const QString entry = EntryOfRow(i);
    // EntryOfRow() is empty for comment lines, so they can be neither the match nor the fallback.
    if (entry.isEmpty()) continue;
    if (first < 0) first = i;
    if (!CurrentTask.isEmpty() &&
        (entry.compare(current, Qt::CaseInsensitive) == 0 ||
         ExpandTaskFileName(entry, QStringLiteral("buj")) == CurrentTask)) {
      row = i;
      break;
    }
  }
  if (row < 0) row = first;
  // There are entries but no task among them, so the panel is emptied just as for an empty list.
  if (row < 0) {
    ShowTaskInfo(QString());
    return false;
  }
  lbMyBackups->setCurrentRow(row);
  lbMyBackups->item(row)->setSelected(true);
  ShowTaskInfo(lbMyBackups->item(row)->text());
  return true;
}

// On a comment line the name is empty, so ShowTaskInfo() empties the panel and CurrentTask. Moving
// to another row also drops the search position. StartClick() calls this too, to bring the panel
// up to date.
void BackupPage::ListClick() {
  ShowTaskInfo(EntryOfRow(lbMyBackups->currentRow()));
  Search.Clear();
}

// A comment line is edited in place, which keeps its mark and font; a task goes to the editor.
void BackupPage::ListDblClick() {
  const int row = lbMyBackups->currentRow();
  if (row < 0) return;
  QListWidgetItem *item = lbMyBackups->item(row);
  if (item->data(CommentRole).toInt() == 1) {
    QString text = item->text();
    if (InputText(TopLeftPos(bbBuOpen), _("Edit comment"), _("Description:"), false, text)) {
      item->setText(text);
      SaveEntries();
    }
    return;
  }
  // Sets CurrentTask to the clicked entry first, because EditTask() works on CurrentTask and not
  // on the row.
  ShowTaskInfo(item->text());
  EditTask(0);
}

// InsertTaskIntoList() works on pairs of text and number, with 1 for a comment line, so the
// entries are converted there and back. No row is current afterwards: callers set CurrentTask and
// then call SelectCurrentTask().
void BackupPage::AddBackupTask(const QString &FileName) {
  TTaskListItems items = Items();
  TTaskList list;
  for (const TTaskListItem &i : items) list.append({i.Text, i.Comment ? 1 : 0});
  InsertTaskIntoList(list, FileName, 0, 0);
  items.clear();
  for (const auto &e : list) items.append({e.first, e.second == 1});
  SetItems(items, {}, -1);
  SaveEntries();
}

void BackupPage::OpenClick() {
  // Starts in the folder of the current task, or in CurrentTaskDir if there is no task or its
  // folder is gone.
  QString folder = QFileInfo(CurrentTask).absolutePath();
  if (CurrentTask.isEmpty() || !QFileInfo(folder).isDir()) folder = CurrentTaskDir;
  QFileDialog dialog(this, _("Select backup task"), folder);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDefaultSuffix(QStringLiteral("buj"));
  SetFileTypes(&dialog, SafeFormat(_("Backup tasks|*.%s"), {QStringLiteral("buj")}) +
                            QLatin1Char('|') + _("all|*.*"));
  if (dialog.exec() != QDialog::Accepted) return;
  AddOpenedFiles(dialog.selectedFiles());
}

void BackupPage::AddOpenedFiles(const QStringList &Files) {
  if (Files.isEmpty()) return;
  TTaskList list;
  for (const TTaskListItem &i : Items()) list.append({i.Text, i.Comment ? 1 : 0});
  // A single file goes to the current row. Without a current row the index is -1, which qMax turns
  // into row 0.
  if (Files.size() == 1) {
    InsertTaskIntoList(list, Files.first(), qMax(0, lbMyBackups->currentRow()), 0);
  } else {
    // From the last to the first, each to the top: they end at the top in
    // the dialog's order.
    for (qsizetype i = Files.size() - 1; i >= 0; --i) InsertTaskIntoList(list, Files.at(i), -1, 0);
  }
  TTaskListItems items;
  for (const auto &e : list) items.append({e.first, e.second == 1});
  SetItems(items, {}, -1);
  SaveEntries();
  // The first file in the dialog's order becomes the current task, and SelectCurrentTask() then
  // finds its row.
  CurrentTask = Files.first();
  SelectCurrentTask();
}

void BackupPage::NewClick() {
  const auto &create = Window()->Parts.NewBackupTask;
  if (!create) {
    ShowInfoMsg(SafeFormat(_("%s: not part of this version of Corvane yet."), {_("Task editor")}));
    return;
  }
  // The proposed folder depends on DestTag. With 1 it is the parent of the destination, so
  // "/data/docs" gives "/data"; with 2 no folder is passed but the current task instead; otherwise
  // it is the destination as shown.
  QString folder;
  if (DestTag != 2) {
    folder = edBuDest->text();
    if (DestTag == 1) folder = QFileInfo(folder).path();
  }
  const QString file = create(folder, DestTag == 2 ? CurrentTask : QString());
  // An empty name means that no task was made; the list and the current task stay as they are.
  if (file.isEmpty()) return;
  CurrentTask = file;
  AddBackupTask(file);
  SelectCurrentTask();
}

void BackupPage::CommentClick() {
  QString text = QStringLiteral("==> ");
  if (!InputText(TopLeftPos(bbBuOpen), _("Insert comment line"), _("Description:"), false, text))
    return;
  TTaskListItems items = Items();
  // The comment goes above the current row, or to the end if there is none. The rows below move
  // down by one, so SelectCurrentTask() finds the current task again by its path and not by its
  // old row.
  const int row = lbMyBackups->currentRow();
  const int at = row < 0 ? int(items.size()) : row;
  items.insert(at, {text, true});
  SetItems(items, {}, -1);
  SaveEntries();
  SelectCurrentTask();
}

void BackupPage::SortClick() {
  if (lbMyBackups->count() == 0) return;
  if (!ConfirmMsgAt(TopRightPos(bbBuSort), _("Sort tasks alphabetically?"))) return;
  // Sorting changes the row numbers, so the current entry is remembered by its text and looked up
  // afterwards. If the same text occurs more than once, the last one gets the focus.
  const int row = lbMyBackups->currentRow();
  const QString focused = row >= 0 ? lbMyBackups->item(row)->text() : QString();
  TTaskListItems items = Items();
  SortTaskRuns(items);
  int focus = -1;
  for (int i = 0; i < items.size() && row >= 0; ++i)
    if (items.at(i).Text == focused) focus = i;
  // The same text stays current, so the panel needs no refresh here.
  SetItems(items, focus >= 0 ? QList<int>{focus} : QList<int>{}, focus);
  SaveEntries();
}

// Step is -1 for up and 1 for down. An empty result means that nothing could move, so nothing is
// saved. The entries stay selected at their new rows, so that pressing the button again moves them
// on.
void BackupPage::MoveClick(int Step) {
  TTaskListItems items = Items();
  const QList<int> moved = MoveSelectedEntries(items, SelectedRows(), Step);
  if (moved.isEmpty()) return;
  SetItems(items, moved, moved.first());
  SaveEntries();
}

void BackupPage::RemoveClick() {
  const QList<int> rows = SelectedRows();
  if (rows.isEmpty()) return;
  if (!ConfirmMsgAt(BottomRightPos(bbBuRemove), _("Remove selected items from list?"))) return;
  TTaskListItems items = Items();
  // From the last row to the first, so the rows still to be removed keep their numbers: with 1 and
  // 3 selected, removing 3 leaves 1 in place. Only the list entries go, not the task files.
  for (qsizetype i = rows.size() - 1; i >= 0; --i) items.removeAt(rows.at(i));
  SetItems(items, {}, -1);
  SaveEntries();
  if (items.isEmpty()) {
    CurrentTask.clear();
  } else {
    // Takes the entry that moved up into the first gap, or the last one left. With five entries
    // and rows 3 and 4 removed, three remain and qMin(3, 2) gives row 2. If a comment stands
    // there, CurrentTask becomes empty and SelectCurrentTask() falls back to the first task.
    const int next = qMin(rows.first(), int(items.size()) - 1);
    CurrentTask = items.at(next).Comment
                      ? QString()
                      : ExpandTaskFileName(items.at(next).Text, QStringLiteral("buj"));
  }
  SelectCurrentTask();
}

void BackupPage::RemoveAllClick() {
  if (lbMyBackups->count() == 0) return;
  const int answer =
      SelectOptionAt(BottomRightPos(bbBuRemAll), _("My backup tasks"),
                     _("Remove all items from list?") + QStringLiteral("\r\n") +
                         _("Are you sure you wish to do this?"),
                     mtWarning, TFontStyles(), {_("Yes")}, _("Check to confirm this action"));
  if (answer != 256) return;
  // The panel still shows the old task after this; SelectCurrentTask() empties it below.
  SetItems({}, {}, -1);
  SaveEntries();
  CurrentTask.clear();
  SelectCurrentTask();
}

// ---- The task information ---------------------------------------------------------------

void BackupPage::AbandonVolumeQuery() {
  // The query goes on by itself; its result is discarded and the thread
  // deletes itself when it ends (see ShowTaskInfo). Nobody waits for it.
  ++FVolQuery;
  // Lets go of the thread without deleting it. With the number raised and this pointer cleared,
  // its callback no longer matches.
  FVolThread = nullptr;
}

// Has three outcomes. A task that was read fills the panel and gives true. A file that cannot be
// read shows an error, and CurrentTask keeps its path. A missing file or an empty name empties
// both the panel and CurrentTask.
bool BackupPage::ShowTaskInfo(const QString &ATaskName) {
  // Comes first, so that a late answer for the previous task cannot overwrite the hint of the new
  // one.
  AbandonVolumeQuery();
  for (QLabel *l : {imgMode, imgExec, imgMail, imgSec, imgUser, imgSched}) l->setVisible(false);
  SchedIndex = -1;
  TBackupTaskInfo info;
  if (!ATaskName.isEmpty()) {
    CurrentTask = ExpandTaskFileName(ATaskName, QStringLiteral("buj"));
    info = ReadBackupTaskInfo(CurrentTask);
  }
  const bool ok = info.Exists && !info.ReadError;
  const bool styled = IsStyled();
  if (ok) {
    paBackupInfo->setToolTip(CurrentTask);
    TaskNote = info.Note;
    ShowTaskDescription();
    // MethodImage is an index into Themes and must be 0 to 2 here; a negative value means no icon.
    if (info.MethodImage >= 0) {
      static const char *const Themes[] = {"dialog-password", "package-x-generic",
                                           "document-encrypt"};
      imgMode->setPixmap(QIcon::fromTheme(QLatin1String(Themes[info.MethodImage])).pixmap(20, 20));
      imgMode->setToolTip(info.MethodHint);
      imgMode->setVisible(true);
    }
    // A scheduled task that runs this task file (only while the scheduler
    // is connected).
    if (auto *scheduler = qobject_cast<TaskSchedulerMainPage *>(Window()->Page(piScheduler)))
      SchedIndex = scheduler->Panel()->GetSchedIndex(CurrentTask);
    // SchedIndex is still -1 if there is no scheduler page, so the icon stays hidden then too.
    imgSched->setVisible(SchedIndex >= 0);
    imgUser->setVisible(info.User);
    imgExec->setVisible(info.Exec);
    imgMail->setVisible(info.Mail);
    imgSec->setVisible(info.Security);
    FtpBackup = info.Ftp;
    DestTag = info.DestTag;
    edBuDest->setText(info.Destination);
    edBuDest->setPlaceholderText(_("Destination") + QStringLiteral(": ") + info.Destination);
    CurrentLogMode = info.LogMode;
    // GetDestinationInfo() can change state through the reference. For FTP it is not called and
    // state stays 1, which is why the test for the free space query also asks for Ftp.
    quint8 state = 1;
    if (info.Ftp) {
      HintText = _("Backup destination on FTP server");
    } else {
      HintText = GetDestinationInfo(info.Destination, state);
    }
    HintCol = QColor(QRgb(DestinationStateColour(state, styled)));
    if (state == 1 && !info.Ftp) {
      // The free space of a server: a thread that never holds up the window.
      const quint64 query = FVolQuery;
      // The callback can come after the page has gone or shows another task. QPointer covers the
      // first case, the copied number the second: if query 7 is running and another task is
      // picked, FVolQuery is at least 8 and the answer is dropped. The pointer must be tested
      // before the page's fields are read.
      const QPointer<BackupPage> page(this);
      FVolThread = new TNetGetVolThread(info.Destination, [page, query](TNetGetVolThread *Sender) {
        if (page && page->FVolQuery == query && page->FVolThread == Sender) {
          page->FVolThread = nullptr;
          page->HintText =
              ServerSpaceText(Sender->Success(), Sender->FreeSpace(), Sender->TotalSpace());
          page->ShowHint();
        }
        // Outside the test, so a thread whose answer was dropped is disposed of as well. It is
        // deleted later because it is still inside its own callback here.
        Sender->deleteLater();
      });
    }
    ShowHint();
    edBuDest->setToolTip(info.SourceHint);
    laBuMethod->setToolTip(info.SourceHint);
    paTaskLog->setText(_("Log: ") + LogModeText(CurrentLogMode));
    laBuMethod->setText(info.Method);
    laBuSync->setText(info.Sync);
    laLastBuTime->setText(info.LastRun);
    // Red and blue dark enough for the light look, light for the dark one.
    laLastBuTime->setStyleSheet(ColourStyle(info.LastFailed ? (styled ? 0xFF8080 : 0xC00000)
                                                            : (styled ? 0x87CEFA : 0x0000FF)));
    laLastBuTime->setToolTip(info.LastHint);
    // A log kept below "%dest%" cannot be reached while state is 2, so the tooltip gives its name
    // as configured and not a resolved path.
    const bool destMissing =
        state == 2 && info.LogName.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive);
    bbBuViewLog->setToolTip(
        destMissing ? _("Log not available") + QStringLiteral(":\n") + info.LogName
                    : _("Show log file") + QStringLiteral(":\n") + GetBackupLogPath(CurrentTask));
    ShowTimeSchedules();
  } else {
    paBackupInfo->setToolTip(QString());
    edBuDest->setToolTip(QString());
    edBuDest->clear();
    laBackupName->clear();
    paTaskLog->setText(QString());
    laBuMethod->clear();
    laBuSync->clear();
    meBackupDesc->clear();
    TaskNote.clear();
    HintText.clear();
    HintCol = QColor(0x007000);
    ShowHint();
    // CurrentTask is emptied only if there is no such task. After a read error it stays set, and
    // SetTaskButtons() locks the edit button instead.
    if (info.ReadError) {
      laBackupName->setText(_("Error reading backup task!"));
    } else {
      CurrentTask.clear();
      laLastBuTime->clear();
    }
    // With this value TaskLogClick() does nothing, so the log settings cannot be opened without a
    // task.
    CurrentLogMode = lmNotGiven;
    lbTimeSched->clear();
    lbTimeSched->setEnabled(false);
  }
  // The colours depend on the look, so they are set again at each call, for a task and for an
  // empty panel alike.
  laBackupName->setStyleSheet(ColourStyle(styled ? 0xFF7F50 : 0xB22222));
  paTaskLog->setStyleSheet(QStringLiteral("text-align: left;") +
                           ColourStyle(styled ? 0x87CEFA : 0x2250C8));
  // Stored relative to CurrentTaskDir, and only for a task that was read, so a missing or
  // unreadable file does not replace the last good one.
  if (ok) Window()->Frame().Settings.CurrentTask = MakeRelativePath(CurrentTaskDir, CurrentTask);
  SetTaskButtons(ok, info.ReadError);
  return ok;
}

// Editing stays possible without a task, because EditTask() then makes a new one; only a read
// error locks it. The scheduler button also needs the task scheduler to be available.
void BackupPage::SetTaskButtons(bool Enabled, bool ReadError) {
  for (QWidget *w : {static_cast<QWidget *>(bbBuStart), static_cast<QWidget *>(bbBuViewLog),
                     static_cast<QWidget *>(bbBuShortcut)})
    w->setEnabled(Enabled);
  bbBuScheduler->setEnabled(Enabled && TaskSchedulerAvailable);
  bbBuEdit->setEnabled(!ReadError);
}

void BackupPage::ShowHint() {
  pbInfo->setText(HintText);
  // rgb() has the alpha in its top byte. Masking it turns 0xFF007000 into 0x007000, which gives
  // the six digits that ColourStyle() needs.
  pbInfo->setStyleSheet(ColourStyle(HintCol.rgb() & 0xFFFFFF));
}

void BackupPage::ShowTaskDescription() {
  laBackupName->setText(QFileInfo(CurrentTask).completeBaseName());
  // TaskNote stays a comma text and is split just for display: one,"two, three" gives two lines.
  const QStringList lines = CommaItems(TaskNote);
  meBackupDesc->setPlainText(lines.join(u'\n'));
  meBackupDesc->setVerticalScrollBarPolicy(lines.size() < 4 ? Qt::ScrollBarAlwaysOff
                                                            : Qt::ScrollBarAsNeeded);
  // Puts the cursor at the start so that a long description shows its first lines.
  meBackupDesc->moveCursor(QTextCursor::Start);
}

void BackupPage::ShowTimeSchedules() {
  lbTimeSched->clear();
  const TAutoTaskList &autoSlots = Window()->Frame().AutoTasks;
  // Without a slot for this task the list gets a single, disabled line in place of schedules.
  if (autoSlots.AutoTaskIndexOf(CurrentTask, 0) < 0) {
    lbTimeSched->addItem(_("No schedule configured for this task"));
    lbTimeSched->setEnabled(false);
    return;
  }
  int n = 0;
  for (int j = 0; j < TAutoTaskList::Count; ++j) {
    const TAutoTask &slot = autoSlots[j];
    if (slot.TaskName.isEmpty() || slot.TaskPath.compare(CurrentTask, Qt::CaseInsensitive) != 0)
      continue;
    // The first number counts the matches, the last is the slot counted from 1. A second match at
    // index 4 reads "2: ... (5)".
    auto *item = new QListWidgetItem(QStringLiteral("%1: %2 (%3)")
                                         .arg(++n)
                                         .arg(autoSlots.GetSchedule(j, QDate::currentDate()))
                                         .arg(j + 1),
                                     lbTimeSched);
    item->setData(Qt::UserRole, j + 1);
  }
  lbTimeSched->setEnabled(true);
  lbTimeSched->setCurrentRow(0);
}

// ---- Editing, the log -------------------------------------------------------------------

void BackupPage::EditTask(int PageIndex) {
  Q_UNUSED(PageIndex);
  // An empty panel leads to a new task. NewClick() does its own selecting, hence the return.
  if (CurrentTask.isEmpty()) {
    NewClick();
    return;
  }
  // The editor may give back another file name, for instance after saving under a new one, so the
  // result becomes the current task and goes into the list. An empty result changes neither.
  const QString file = Window()->EditBackupTask(CurrentTask);
  if (!file.isEmpty()) {
    CurrentTask = file;
    AddBackupTask(file);
  }
  // Runs in both cases, so the panel is read again from the task file.
  SelectCurrentTask();
}

void BackupPage::ViewLogClick() {
  if (CurrentTask.isEmpty()) return;
  // The path is worked out from the task at each click and may name a file that does not exist, so
  // that is checked before the viewer opens.
  const QString log = GetBackupLogPath(CurrentTask);
  if (!QFileInfo(log).isFile()) {
    ShowErrorMsgAt(BottomLeftPos(bbBuViewLog),
                   _("Log file not found: ") + QStringLiteral("\r\n") + log);
    return;
  }
  Window()->ShowTextFileModal(log, 0);
}

void BackupPage::TaskLogClick() {
  if (CurrentTask.isEmpty() || CurrentLogMode <= lmNotGiven) return;
  // The panel keeps just the mode, so the log name is read from the task file here. The dialog
  // changes both variables, and nothing is written unless it is confirmed.
  QString logName =
      ReadIniString(CurrentTask, QStringLiteral("Global"), QStringLiteral("LogName"), {});
  qint32 mode = CurrentLogMode;
  if (!ShowLogDialog(BottomLeftPos(paTaskLog), FtpBackup ? lkFtpBackup : lkBackup, mode, logName))
    return;
  CurrentLogMode = mode;
  paTaskLog->setText(_("Log: ") + LogModeText(mode));
  // Mind the keys: "LogFile" holds the mode as a number, "LogName" the name of the file.
  WriteIniInteger(CurrentTask, QStringLiteral("Global"), QStringLiteral("LogFile"), mode);
  WriteIniString(CurrentTask, QStringLiteral("Global"), QStringLiteral("LogName"), logName);
}

// ---- Starting ---------------------------------------------------------------------------

void BackupPage::StartClick() {
  // Runs a single selected task in this window. With several rows selected, or while parallel
  // backups are active, it asks how to run them and hands the files to FStarter, which starts
  // separate processes.
  if (CurrentTask.isEmpty()) {
    NewClick();
    return;
  }
  const TTaskListItems items = Items();
  const QList<int> rows = SelectedRows();
  if (const auto &history = Window()->Parts.AddToTaskHistory)
    history(SelectedTaskFiles(items, rows, false));
  // Must come before ParallelActive() is asked, so that runs which have ended are cleared away
  // first.
  FStarter->ReleaseFinished();
  if (!FStarter->ParallelActive() && rows.size() == 1) {
    if (!QFileInfo(CurrentTask).isFile()) {
      ShowErrorMsg(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {CurrentTask}));
    } else if (const auto &start = Window()->Parts.StartDirectBackup) {
      // The task editor runs it: its questions, the log, the status and the
      // end action.
      start(CurrentTask, TopRightPos(lbTimeSched));
    } else {
      // Without the task editor the run is described here and carried out by the window. The task
      // name is quoted because TaskList can hold several names.
      TBackupJobsRequest request;
      request.TaskList = QuoteTaskName(CurrentTask);
      request.Mode = rjTaskList;
      request.Interaction = iaPrompt;
      request.AllowAction = true;
      // Marks the window as busy for the length of the run; both assignments have to enclose the
      // call.
      Window()->TaskActive = true;
      const TRunOutcome outcome = Window()->RunBackupRequest(request);
      Window()->TaskActive = false;
      // The log is shown before the end action, as that action may close the program. After brOK
      // and brError there is none.
      if (!outcome.ShowLogFile.isEmpty()) Window()->ShowLog(outcome.ShowLogFile);
      if (outcome.Result != brOK && outcome.Result != brError && Window()->End())
        Window()->End()->PerformAction(outcome.Result);
    }
  } else {
    const int answer =
        SelectOptionAt(TopLeftPos(bbBuScheduler), bbBuStart->text().trimmed(),
                       SafeFormat(_("%u backup tasks selected\r\nChoose how to run the backups:"),
                                  {QString::number(rows.size())}),
                       mtConfirmation, TFontStyles(), {_("In sequence"), _("In parallel")},
                       _("Status window") + QStringLiteral(": ") + _("Close automatically"));
    // A negative answer means cancelled. Otherwise it carries both the chosen button and the check
    // box, which BatchInParallel() and BatchClosesAutomatically() take apart.
    if (answer >= 0) {
      const QStringList files = SelectedTaskFiles(items, rows, true);
      const QStringList prefix =
          BatchArguments(Window()->Frame().Location.IniName, BatchClosesAutomatically(answer));
      if (BatchInParallel(answer)) {
        FStarter->StartParallel(prefix, files);
        QCoreApplication::processEvents();
      } else {
        QString error;
        // An empty file list is skipped without a message.
        if (!files.isEmpty() && !FStarter->StartSequence(prefix, files, &error))
          ShowErrorMsg(SafeFormat(_("Error on starting Corvane: %s"), {error}));
      }
    }
  }
  // Reads the current row's task again, so that the last run and the log details show what the
  // backup has just changed.
  ListClick();
}

void BackupPage::SchedulerClick() {
  if (!TaskSchedulerAvailable) return;
  // With several rows the selected tasks are scheduled together; with one or none it is the
  // current task.
  const QList<int> rows = SelectedRows();
  const QStringList files =
      rows.size() > 1 ? SelectedTaskFiles(Items(), rows, false) : QStringList{CurrentTask};
  const auto &schedule = Window()->Parts.ScheduleBackupTasks;
  if (!schedule) return;
  // The scheduler page opens only if scheduling reports success.
  if (schedule(JoinTaskNames(files))) Window()->ShowMainPage(piScheduler);
}

void BackupPage::ShortcutClick() {
  const QList<int> rows = SelectedRows();
  MainWindow::TParts &parts = Window()->Parts;
  // One task gets a simple shortcut from CurrentTask; the code below builds one shortcut for
  // several.
  if (rows.size() <= 1) {
    if (parts.CreateShortcut && !CurrentTask.isEmpty()) parts.CreateShortcut(CurrentTask);
    return;
  }
  const QStringList files = SelectedTaskFiles(Items(), rows, false);
  if (files.isEmpty() || !parts.CreateMultiShortcut) return;
  QStringList quoted, names;
  for (const QString &file : files) {
    // Each path becomes one quoted argument, with quotes inside doubled: a"b turns into "a""b".
    // The arguments are then joined with blanks.
    quoted << u'"' + QString(file).replace(u'"', QStringLiteral("\"\"")) + u'"';
    names << QFileInfo(file).completeBaseName();
  }
  // The shortcut is named after the current task alone, while its description lists the names of
  // all the files.
  parts.CreateMultiShortcut(QStringLiteral("Cv-Bu-") + QFileInfo(CurrentTask).completeBaseName(),
                            _("Backup: ") + names.join(QStringLiteral(", ")), quoted.join(u' '));
}

void BackupPage::DescriptionDblClick() {
  if (lbMyBackups->count() > 0 && !CurrentTask.isEmpty()) {
    // Edits a copy, so cancelling leaves TaskNote and the file untouched.
    QString note = TaskNote;
    if (EditCommaText(
            BottomLeftPos(paBackupInfo),
            _("Backup task") + QStringLiteral(": ") + QFileInfo(CurrentTask).completeBaseName(),
            _("Description for backup task:"), note)) {
      TaskNote = note;
      ShowTaskDescription();
      // Double quotes are written to the file as '#', so one,"two, three" is stored as one,#two,
      // three#. TaskNote itself keeps the real quotes, which CommaItems() needs.
      WriteIniString(CurrentTask, QStringLiteral("Global"), QStringLiteral("Note"),
                     QString(TaskNote).replace(u'"', u'#'));
    }
  }
  bbBuEdit->setFocus();
}

bool BackupPage::eventFilter(QObject *Watched, QEvent *Event) {
  // Returning true keeps the double click from the text field, which would otherwise select a
  // word. The list's events are only watched and go on as usual.
  if (Watched == meBackupDesc->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
    DescriptionDblClick();
    return true;
  }
  // The look changed: so did the list's background.
  if (Watched == lbMyBackups &&
      (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange))
    ColourComments();
  return MainWindowPage::eventFilter(Watched, Event);
}

// ---- Search, keys -----------------------------------------------------------------------

void BackupPage::FindNext() {
  // Takes the text of each row, so comment lines are found as well as tasks.
  QStringList entries;
  for (int i = 0; i < lbMyBackups->count(); ++i) entries.append(lbMyBackups->item(i)->text());
  QString message;
  const int hit = Search.Next(entries, edFind->text(), &message);
  if (hit < 0) {
    ShowErrorMsgAt(BottomLeftPos(edFind), message);
    return;
  }
  // setCurrentRow() fires ListClick(), which clears the search. The position is saved and put
  // back, or the next press would not go on behind this hit.
  const int keep = Search.FindLast;
  lbMyBackups->clearSelection();
  lbMyBackups->setCurrentRow(hit);
  lbMyBackups->item(hit)->setSelected(true);
  Search.FindLast = keep;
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
  // A negative answer means the dialog was closed without a choice: the count and the button stay.
  // "Yes" and "Ignore" both reset them, and "Yes" also opens the log.
  if (answer < 0) return;
  ErrorRunCount = 0;
  if (answer == 0) Window()->ShowErrorLog();
  sbErrorStatus->setVisible(false);
  // Called after the count is back at 0, so the window's icon is updated to the new state.
  Window()->ShowStatusIcon();
}

// True tells the window that the command was dealt with here, false that it was not. Several
// commands go to the same handlers as the buttons, so those handlers check for an empty
// CurrentTask themselves and do not rely on disabled buttons.
bool BackupPage::Command(TMainCommand Command, int) {
  switch (Command) {
    case TMainCommand::Enter:
      // Enter is taken only while the search field has the focus; elsewhere it is left to the
      // window.
      if (edFind->hasFocus()) {
        FindNext();
        return true;
      }
      return false;
    case TMainCommand::MoveUp: MoveClick(-1); return true;
    case TMainCommand::MoveDown: MoveClick(1); return true;
    case TMainCommand::StartBackup: StartClick(); return true;
    case TMainCommand::ViewLog: ViewLogClick(); return true;
    // Without the task editor a new task cannot be made: the window's own
    // calls on an empty list then leave the page as it is.
    case TMainCommand::EditTask:
      if (CurrentTask.isEmpty() && !Window()->Parts.NewBackupTask) return false;
      EditTask(0);
      return true;
    case TMainCommand::NewTask:
      if (!Window()->Parts.NewBackupTask) return false;
      NewClick();
      return true;
    case TMainCommand::EditLogSettings: TaskLogClick(); return true;
    default: return false;
  }
}
