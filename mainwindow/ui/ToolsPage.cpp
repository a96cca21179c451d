/*
 * Runs the tools page: three lists of task files, for restore, verify and cleanup, each beside a
 * panel that describes the selected task and offers to start, link or schedule it. The list widget
 * holds the working order, while the current task, the entries and the recent tasks live in the
 * main window's settings. Commands change the widget through SetEntries or InsertEntry;
 * SaveEntries then copies it to the menu history and the settings, and ShowList picks the current
 * task and has ShowTask fill the panel.
 */
#include "ToolsPage.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "ExtSysUtils.h"
#include "HistoryList.h"
#include "InitProg.h"
#include "MainWindow.h"
#include "PathUtils.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "RestoreEntry.h"
#include "SettingsFile.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "TaskScheduleDlg.h"
#include "ToolTaskBatch.h"
#include "ToolTaskSummary.h"
#include "Translation.h"
#include "WinShell.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Everything in which the three lists differ.
struct TKindTexts {
  const char *Prefix;       // of the object names: "Rest", "Verify", "Clean"
  const char *ListName;     // "lbMyRestores", ...
  const char *PageButton;   // "sbRestore", ...
  const char *Title;        // title of the sub-page
  const char *Hint;         // hint of its page button
  const char *Button;       // caption of its page button
  const char *Heading;      // list heading
  const char *Panel;        // panel heading
  const char *OpenTitle;    // title of the open dialog
  const char *OpenFilter;   // its filter, with "%s" for the extension
  const char *LinkPrefix;   // name of a desktop shortcut
  const char *Description;  // its description
  // Joined with "|" in front of the question that ShortcutClick asks.
  const char *ShortcutCaption;
  const char *Option;  // command-line option of the shortcut
  int IconIndex;       // in "CvIcons.dll"
};

// Indexed by int(TToolKind), so the rows must stay in the order restore, verify, cleanup, as must
// the other arrays of three below. Captions and titles stand here untranslated and go through _()
// where they are used.
const TKindTexts KindTexts[3] = {
    {"Rest", "lbMyRestores", "sbRestore", "Restore files", "Restore files", "Restore",
     "My restore tasks", "Selected restore task:", "Load restore task", "Restore tasks|*.%s",
     "Cv-Rest-", "Restore: ", "Restore task", "r", 2},
    {"Verify", "lbMyVerify", "sbVerify", "Verify files", "Verify files", "Verify",
     "My verify tasks", "Selected verify task:", "Load verify task", "Verify tasks|*.%s", "Cv-Ver-",
     "Verify: ", "Verify task", "v", 3},
    {"Clean", "lbMyCleanup", "sbCleanup", "Delete files", "Clean up backup directory", "Clean up",
     "My cleanup tasks", "Selected cleanup task:", "Load cleanup task", "Cleanup tasks|*.%s",
     "Cv-Clean-", "Cleanup: ", "Cleanup task", "c", 1},
};

const TKindTexts &Texts(TToolKind Kind) { return KindTexts[int(Kind)]; }

QString NotFoundText(const QString &File) {
  return SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {File});
}

void NotAvailable(const QString &What) {
  ShowInfoMsg(SafeFormat(_("%s: not part of this version of Corvane yet."), {What}));
}

// Name("Rest", "New") gives "bbRestNew".
QString Name(const char *Prefix, const char *Suffix) {
  return QStringLiteral("bb") + QLatin1String(Prefix) + QLatin1String(Suffix);
}

QString EditorText(TToolKind Kind) {
  return ToolKindText(Kind) + QStringLiteral(" - ") + _("Editor");
}

}  // namespace

// The order matters: CreateList makes the widgets and histories, AttachMenus needs the histories,
// and Retranslate sets the captions of everything made before it.
ToolsPage::ToolsPage(MainWindow *Window) : MainWindowPage(Window) {
  setObjectName(QStringLiteral("tsTools"));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto *group = new QButtonGroup(this);
  // Pointers to the members let one loop create the three buttons and still store each in its own
  // field.
  QToolButton **buttons[3] = {&sbRestore, &sbVerify, &sbCleanup};
  for (int k = 0; k < 3; ++k) {
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(KindTexts[k].PageButton));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group->addButton(b, k);
    top->addWidget(b);
    *buttons[k] = b;
    connect(b, &QToolButton::clicked, this, [this, k] { ShowToolsPage(k); });
  }
  // Since checking one button unchecks the others, SetTitle has to check just the button of the
  // new list.
  group->setExclusive(true);
  top->addStretch(1);
  sbViewLog = new QToolButton(this);
  sbViewLog->setObjectName(QStringLiteral("sbViewLog"));
  connect(sbViewLog, &QToolButton::clicked, this, [this] { this->Window()->ShowCurrentLog(); });
  top->addWidget(sbViewLog);
  layout->addLayout(top);

  pcTools = new QStackedWidget(this);
  pcTools->setObjectName(QStringLiteral("pcTools"));
  layout->addWidget(pcTools, 1);
  // The pages enter pcTools in this order, and SetTitle uses int(Kind) as the page index, so
  // another order would show the wrong list.
  for (TToolKind kind : {TToolKind::Restore, TToolKind::Verify, TToolKind::Cleanup})
    CreateList(kind);
  AttachMenus();
  setProperty("ToolsTab", 0);
  Retranslate();
}

ToolsPage::~ToolsPage() = default;

// Builds one page of pcTools and fills the list's entry with its widgets, its history and its
// connections. Captions are left out, as Retranslate sets them for all three lists.
void ToolsPage::CreateList(TToolKind Kind) {
  const TKindTexts &t = Texts(Kind);
  TToolList &l = List(Kind);
  l.Kind = Kind;
  static const char *const pages[3] = {"tsRestore", "tsVerify", "tsCleanup"};
  l.Page = new QWidget(pcTools);
  l.Page->setObjectName(QLatin1String(pages[int(Kind)]));
  auto *row = new QHBoxLayout(l.Page);

  auto *left = new QVBoxLayout;
  l.laHeading = new QLabel(l.Page);
  left->addWidget(l.laHeading);
  l.List = new QListWidget(l.Page);
  l.List->setObjectName(QLatin1String(t.ListName));
  l.List->setSelectionMode(QAbstractItemView::SingleSelection);
  left->addWidget(l.List, 1);
  auto *commands = new QHBoxLayout;
  const auto push = [&](const char *Suffix) {
    auto *b = new QPushButton(l.Page);
    b->setObjectName(Name(t.Prefix, Suffix));
    return b;
  };
  const auto tool = [&](const char *Suffix, const char *Arrow) {
    auto *b = new QToolButton(l.Page);
    b->setObjectName(Name(t.Prefix, Suffix));
    b->setText(QString::fromUtf8(Arrow));
    return b;
  };
  l.New = push("New");
  l.Open = push("Open");
  l.Edit = push("Edit");
  l.Sort = tool("Sort", "A\u2192Z");
  l.Up = tool("Up", "\u2191");
  l.Down = tool("Down", "\u2193");
  l.Remove = tool("Remove", "\u2212");
  l.RemAll = tool("RemAll", "\u00d7");
  for (QWidget *w : std::initializer_list<QWidget *>{l.New, l.Open, l.Edit}) commands->addWidget(w);
  commands->addStretch(1);
  for (QWidget *w : std::initializer_list<QWidget *>{l.Sort, l.Up, l.Down, l.Remove, l.RemAll})
    commands->addWidget(w);
  left->addLayout(commands);
  row->addLayout(left, 1);

  auto *panel = new QGridLayout;
  l.laPanel = new QLabel(l.Page);
  panel->addWidget(l.laPanel, 0, 0, 1, 2);
  const auto edit = [&](const char *ObjectName) {
    auto *e = new QLineEdit(l.Page);
    e->setObjectName(QLatin1String(ObjectName));
    e->setReadOnly(true);
    return e;
  };
  static const char *const taskEdits[3] = {"edRestTask", "edVerifyTask", "edCleanTask"};
  l.TaskEdit = edit(taskEdits[int(Kind)]);
  panel->addWidget(l.TaskEdit, 1, 0, 1, 2);
  // The next free grid row. Cleanup uses two rows for its directory and the others four for source
  // and target, so the info text lands in row 4 or 6 and the buttons in row 6 or 8.
  int r = 2;
  if (Kind == TToolKind::Cleanup) {
    l.laFrom = new QLabel(l.Page);
    panel->addWidget(l.laFrom, r++, 0, 1, 2);
    l.FromEdit = edit("edCleanDir");
    panel->addWidget(l.FromEdit, r++, 0, 1, 2);
  } else {
    const bool restore = Kind == TToolKind::Restore;
    l.Layout = new QLabel(l.Page);
    l.Layout->setObjectName(QLatin1String(restore ? "laRestore" : "laVerify"));
    // For restore and verify the source heading is the layout label itself, whose text depends on
    // the task. Cleanup has a heading of its own and gets no Layout, laTo or ToEdit, which is why
    // other methods test these for null.
    l.laFrom = l.Layout;
    panel->addWidget(l.Layout, r++, 0, 1, 2);
    l.FromEdit = edit(restore ? "edRestFrom" : "edVerifyFrom");
    panel->addWidget(l.FromEdit, r++, 0, 1, 2);
    l.laTo = new QLabel(l.Page);
    panel->addWidget(l.laTo, r++, 0, 1, 2);
    l.ToEdit = edit(restore ? "edRestTo" : "edVerifyTo");
    panel->addWidget(l.ToEdit, r++, 0, 1, 2);
  }
  static const char *const infos[3] = {"laRestInfo", "laVerifyInfo", "laCleanInfo"};
  l.Info = new QLabel(l.Page);
  l.Info->setObjectName(QLatin1String(infos[int(Kind)]));
  l.Info->setWordWrap(true);
  l.Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  panel->addWidget(l.Info, r++, 0, 1, 2);
  panel->setRowStretch(r++, 1);
  auto *runs = new QHBoxLayout;
  l.Start = push("Start");
  l.Shortcut = push("Shortcut");
  l.Schedule = push("Schedule");
  runs->addWidget(l.Start);
  runs->addWidget(l.Shortcut);
  runs->addWidget(l.Schedule);
  panel->addLayout(runs, r, 0, 1, 2);
  row->addLayout(panel, 1);
  pcTools->addWidget(l.Page);

  l.History = new THistoryList(this);
  l.History->SetMaxLen(TSettingsFile::ToolHistoryLength);
  // Its items in the notification icon's menu look like the menu's own.
  Window()->DrawHistoryItems(*l.History);
  // After the menu has finished with the item: a missing task takes its
  // item out of the menu.
  l.History->OnAutoItemClick = [this, Kind](QObject *, const QString &Text) {
    // Kind and Text are captured by value, because the queued call runs after this handler has
    // returned.
    QMetaObject::invokeMethod(
        this, [this, Kind, Text] { MenuItemClick(Kind, Text); }, Qt::QueuedConnection);
  };

  connect(l.New, &QPushButton::clicked, this, [this, Kind] { NewClick(Kind); });
  connect(l.Open, &QPushButton::clicked, this, [this, Kind] { OpenClick(Kind); });
  connect(l.Edit, &QPushButton::clicked, this, [this, Kind] { EditClick(Kind); });
  connect(l.Sort, &QToolButton::clicked, this, [this, Kind] { SortClick(Kind); });
  connect(l.Up, &QToolButton::clicked, this, [this, Kind] { MoveClick(Kind, -1); });
  connect(l.Down, &QToolButton::clicked, this, [this, Kind] { MoveClick(Kind, 1); });
  connect(l.Remove, &QToolButton::clicked, this, [this, Kind] { RemoveClick(Kind); });
  connect(l.RemAll, &QToolButton::clicked, this, [this, Kind] { RemoveAllClick(Kind); });
  connect(l.Start, &QPushButton::clicked, this, [this, Kind] { StartClick(Kind); });
  connect(l.Shortcut, &QPushButton::clicked, this, [this, Kind] { ShortcutClick(Kind); });
  connect(l.Schedule, &QPushButton::clicked, this, [this, Kind] { ScheduleClick(Kind); });
  // A click or a key on the list: after the list has settled, since a
  // missing restore task leaves the list.
  connect(
      l.List, &QListWidget::currentRowChanged, this, [this, Kind] { ListClick(Kind); },
      Qt::QueuedConnection);
  connect(
      l.List, &QListWidget::itemDoubleClicked, this, [this, Kind] { ListDblClick(Kind); },
      Qt::QueuedConnection);
  // Gives the layout label its text for "no task" before a list is shown for the first time.
  ClearPanel(Kind);
}

void ToolsPage::AttachMenus() {
  // The recent tasks are the entries of the notification icon's submenus
  // "Restore", "Verify" and "Cleanup" (after their "Open dialog ...").
  static const char *const menus[3] = {"itRestore", "itVerify", "itCleanup"};
  // Without the notification icon's menu the histories are still kept, but have no menu to show
  // them in.
  if (!Window()->pmTaskbar) return;
  for (int k = 0; k < 3; ++k)
    if (auto *menu = Window()->pmTaskbar->findChild<QMenu *>(QLatin1String(menus[k])))
      FLists[k].History->SetMenu(menu);
}

// Called at the end of the constructor as well as for a change of language, so it must work before
// a list has been shown.
void ToolsPage::Retranslate() {
  for (int k = 0; k < 3; ++k) {
    const TKindTexts &t = KindTexts[k];
    TToolList &l = FLists[k];
    QToolButton *page = k == 0 ? sbRestore : k == 1 ? sbVerify : sbCleanup;
    page->setText(_(t.Button));
    page->setToolTip(_(t.Hint));
    l.laHeading->setText(_(t.Heading));
    l.laPanel->setText(_(t.Panel));
    l.List->setToolTip(_(t.Panel));
    l.New->setText(_("New"));
    l.Open->setText(_("Open"));
    l.Edit->setText(_("Edit"));
    l.Sort->setToolTip(_("Sort alphabetically"));
    l.Up->setToolTip(_("Move entry one up"));
    l.Down->setToolTip(_("Move entry one down"));
    l.Remove->setToolTip(_("Remove selected entry"));
    l.RemAll->setToolTip(_("Remove all backup tasks from list"));
    l.Start->setText(_("Start"));
    l.Shortcut->setText(_("Shortcut"));
    l.Schedule->setText(_("Scheduled task"));
    // The target label reads "To:" for restore and "Compare to:" for verify; cleanup has none.
    if (l.laTo) l.laTo->setText(k == 0 ? _("To:") : _("Compare to:"));
    if (k == 2) l.laFrom->setText(_("Cleanup directory:"));
  }
  sbViewLog->setText(_("Show log"));
  // ShowTask adds the log file's path to this tooltip, so the general text is set only while it is
  // empty and does not overwrite the path.
  if (sbViewLog->toolTip().isEmpty()) sbViewLog->setToolTip(_("Show log file"));
  // The texts read from the task files are translated when shown.
  if (isVisible()) ShowTask(FActive, MakeRelativePath(CurrentTaskDir, Current(FActive)));
}

QString ToolsPage::Title() const { return _(Texts(FActive).Title); }

// Makes Kind the active list and brings the page, its button and the window's title in line with
// it. The entries and the panel are not touched; ShowList does that.
void ToolsPage::SetTitle(TToolKind Kind) {
  FActive = Kind;
  setProperty("ToolsTab", int(Kind));
  pcTools->setCurrentIndex(int(Kind));
  QToolButton *page = Kind == TToolKind::Restore  ? sbRestore
                      : Kind == TToolKind::Verify ? sbVerify
                                                  : sbCleanup;
  page->setChecked(true);
  // The title and the help entry belong to the page in view, so they are left alone while another
  // main page is showing.
  if (Window()->CurrentPageIndex() == piTools) {
    Window()->laTitle->setText(Title());
    Window()->SetHelpContextItem(Title(), HelpTag());
  }
}

void ToolsPage::PageShown() { ShowList(FActive); }

void ToolsPage::ShowToolsPage(int Page) {
  if (Window()->CurrentPageIndex() != piTools) {
    // When the tools page is not in front, just the choice is stored; bringing the page up then
    // shows that list. A number outside 0 to 2 keeps the list that was active.
    if (Page >= 0 && Page <= 2) FActive = TToolKind(Page);
    Window()->ShowMainPage(piTools);  // shows the active list
    return;
  }
  ShowList(Page >= 0 && Page <= 2 ? TToolKind(Page) : FActive);
}

// ---- The settings' copy of the lists ---------------------------------------------------

QString &ToolsPage::Current(TToolKind Kind) {
  // The reference leads straight into the settings, so assigning to Current(Kind) changes the
  // stored selection. An empty string means that no task is shown.
  TSettingsFile &s = Window()->Frame().Settings;
  return Kind == TToolKind::Restore  ? s.CurrentRest
         : Kind == TToolKind::Verify ? s.CurrentVerify
                                     : s.CurrentClean;
}

// Besides the tasks, these items hold comment lines, which the widget does not show and
// SaveEntries must carry over.
TTaskListItems &ToolsPage::Items(TToolKind Kind) {
  TSettingsFile &s = Window()->Frame().Settings;
  return Kind == TToolKind::Restore  ? s.MyRestore
         : Kind == TToolKind::Verify ? s.MyVerify
                                     : s.MyCleanup;
}

QStringList &ToolsPage::Recent(TToolKind Kind) {
  TSettingsFile &s = Window()->Frame().Settings;
  return Kind == TToolKind::Restore  ? s.RestList
         : Kind == TToolKind::Verify ? s.VerifyList
                                     : s.CleanList;
}

QString ToolsPage::CurrentTaskFile() const {
  // The cast is needed because Current returns a writable reference; nothing is written here.
  return const_cast<ToolsPage *>(this)->Current(FActive);
}

QStringList ToolsPage::Entries(TToolKind Kind) const {
  const QListWidget *list = FLists[int(Kind)].List;
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
  return entries;
}

void ToolsPage::SetEntries(TToolKind Kind, const QStringList &Entries, int Selected) {
  QListWidget *list = List(Kind).List;
  // Refilling the list changes its current row. With the signals blocked this does not queue a
  // ListClick, which would show a task again or report a missing one while a command is still
  // rearranging the entries.
  const QSignalBlocker block(list);
  list->clear();
  list->addItems(Entries);
  // A value outside the list, such as -1, leaves no row selected.
  if (Selected >= 0 && Selected < list->count()) list->setCurrentRow(Selected);
}

// The widget is the source here. Its entries go into the history, and the recent tasks are taken
// from what the history then holds, so the menu and the settings agree.
void ToolsPage::SaveEntries(TToolKind Kind) {
  TToolList &l = List(Kind);
  TTaskList strings;
  for (const QString &entry : Entries(Kind)) strings.append({entry, 0});
  StringsToHistory(strings, l.History);
  Recent(Kind) = l.History->Items();
  // The settings keep the entries of the list and its comment lines.
  TTaskListItems &items = Items(Kind);
  TTaskListItems kept;
  for (const QString &entry : Entries(Kind)) kept.append({entry, false});
  // Comment lines move behind the entries: task A, a comment, task B becomes A, B, comment. The
  // result is collected in kept first, because items is still being read.
  for (const TTaskListItem &item : items)
    if (item.Comment) kept.append(item);
  items = kept;
}

// Changes the widget and nothing else, so the caller must follow with ShowList or SaveEntries for
// the new entry to reach the settings. The selection stays on the same row number, not on the same
// task.
void ToolsPage::InsertEntry(TToolKind Kind, const QString &FileName, int Position) {
  TTaskList list;
  for (const QString &entry : Entries(Kind)) list.append({entry, 0});
  InsertTaskIntoList(list, FileName, Position, 0);
  QStringList entries;
  for (const auto &entry : list) entries << entry.first;
  SetEntries(Kind, entries, List(Kind).List->currentRow());
}

// The opposite way to SaveEntries: the settings are the source for the widgets and the histories.
// The widgets must be filled before ShowList runs, as it begins by saving them and would write the
// old entries over the new settings.
void ToolsPage::SettingsChanged() {
  for (TToolKind kind : {TToolKind::Restore, TToolKind::Verify, TToolKind::Cleanup}) {
    QStringList entries;
    for (const TTaskListItem &item : Items(kind))
      if (!item.Comment) entries << item.Text;
    SetEntries(kind, entries, -1);
    TTaskList recent;
    for (const QString &entry : Recent(kind)) recent.append({entry, 0});
    StringsToHistory(recent, List(kind).History);
  }
  if (Window()->CurrentPageIndex() == piTools && isVisible()) ShowList(FActive);
}

// ---- Showing a list and a task ------------------------------------------------------------

bool ToolsPage::ShowList(TToolKind Kind) {
  SetTitle(Kind);
  TToolList &l = List(Kind);
  // Entries changed by the caller are still in the widget alone. Saving them first lets the next
  // line read them back in the form the history gives them.
  SaveEntries(Kind);
  const QStringList entries = l.History->Items();
  if (entries.isEmpty()) {
    SetEntries(Kind, entries, -1);
    ShowTask(Kind, QString());
    return false;
  }
  // The settings hold the expanded file name while entries may be relative to CurrentTaskDir, so
  // the name is made relative before the comparison.
  const QString current = MakeRelativePath(CurrentTaskDir, Current(Kind));
  // The first entry is the fallback when the current task is empty or no longer in the list.
  int selected = 0;
  for (int i = 0; i < entries.size(); ++i)
    if (entries.at(i).compare(current, Qt::CaseInsensitive) == 0) {
      selected = i;
      break;
    }
  SetEntries(Kind, entries, selected);
  // The widget now shows the history's items, and this second save gives the settings' entries the
  // same contents.
  SaveEntries(Kind);
  ShowTask(Kind, entries.at(selected));
  return true;
}

void ToolsPage::ClearPanel(TToolKind Kind) {
  TToolList &l = List(Kind);
  l.TaskEdit->clear();
  l.TaskEdit->setToolTip(QString());
  l.FromEdit->clear();
  if (l.ToEdit) l.ToEdit->clear();
  l.Info->clear();
  if (l.Layout) l.Layout->setText(ToolLayoutText(Kind, 0, QString()));
}

// Makes TaskName the current task and describes it in the panel. For an empty name or a missing
// file it clears both and disables the run buttons, while the entry itself stays in the list.
// Returns whether the task exists.
bool ToolsPage::ShowTask(TToolKind Kind, const QString &TaskName) {
  TToolList &l = List(Kind);
  bool exists = false;
  if (!TaskName.isEmpty()) {
    Current(Kind) = ExpandTaskFileName(TaskName, ToolKindExtension(Kind));
    const TToolTaskSummary s = ReadToolTaskSummary(Kind, Current(Kind));
    exists = s.Exists;
    if (exists) {
      l.TaskEdit->setText(s.TaskName);
      l.TaskEdit->setToolTip(s.FileName);
      l.FromEdit->setText(s.From);
      if (l.ToEdit) l.ToEdit->setText(s.To);
      if (l.Layout) l.Layout->setText(s.Layout);
      // The label needs plain line feeds, while the summary may separate its lines with carriage
      // return and line feed.
      l.Info->setText(QString(s.Info).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
      sbViewLog->setToolTip(_("Show log file") + QStringLiteral(":\n") + s.LogFile);
    }
  }
  if (!exists) {
    // StartClick, ShortcutClick and ScheduleClick return at once for an empty current task, so a
    // missing file cannot be started by a command that bypasses the disabled buttons.
    Current(Kind).clear();
    ClearPanel(Kind);
  }
  l.Start->setEnabled(exists);
  l.Shortcut->setEnabled(exists);
  l.Schedule->setEnabled(exists && TaskSchedulerAvailable);
  return exists;
}

// ---- Commands of the lists -------------------------------------------------------------

void ToolsPage::NewClick(TToolKind Kind) {
  // The editors are callbacks held by the main window; while one is not set, the user gets a
  // message and the list stays as it was.
  const auto &create = Window()->Parts.NewToolTask;
  if (!create) {
    NotAvailable(EditorText(Kind));
    return;
  }
  const QString name = create(Kind, Window()->Page(piBackup)->CurrentTaskFile());
  // No name means that no task came of it, so neither the selection nor the list changes.
  if (name.isEmpty()) return;
  // The current task has to be set before ShowList, which selects the entry that matches it.
  Current(Kind) = name;
  InsertEntry(Kind, name, 0);
  ShowList(Kind);
}

void ToolsPage::OpenClick(TToolKind Kind) {
  const TKindTexts &t = Texts(Kind);
  const QString ext = ToolKindExtension(Kind);
  QString folder = QFileInfo(Current(Kind)).absolutePath();
  // With no current task, or when its folder has gone, the dialog opens in the general task
  // folder.
  if (Current(Kind).isEmpty() || !QFileInfo(folder).isDir()) folder = CurrentTaskDir;
  QFileDialog dialog(this, _(t.OpenTitle), folder);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDefaultSuffix(ext);
  // With an extension "xyz" the restore filter reads "Restore tasks|*.xyz|all|*.*" before
  // translation of its parts.
  SetFileTypes(&dialog, SafeFormat(_(t.OpenFilter), {ext}) + QLatin1Char('|') + _("all|*.*"));
  if (dialog.exec() != QDialog::Accepted) return;
  AddOpenedFiles(Kind, dialog.selectedFiles());
}

// Kept apart from the dialog, so the files can come from elsewhere. One file goes in at the
// selected row, several go to the top, and the first of them becomes the current task.
void ToolsPage::AddOpenedFiles(TToolKind Kind, const QStringList &Files) {
  if (Files.isEmpty()) return;
  if (Files.size() == 1) {
    // Without a selection the row is -1, and the file goes to position 0.
    InsertEntry(Kind, Files.first(), qMax(0, List(Kind).List->currentRow()));
  } else {
    // From the last to the first, each to the top: they end at the top in
    // the dialog's order.
    TTaskList list;
    for (const QString &entry : Entries(Kind)) list.append({entry, 0});
    // For A, B, C the insertions run C, B, A, which leaves A, B, C at the head of the list.
    for (qsizetype i = Files.size() - 1; i >= 0; --i) InsertTaskIntoList(list, Files.at(i), -1, 0);
    QStringList entries;
    for (const auto &entry : list) entries << entry.first;
    SetEntries(Kind, entries, -1);
  }
  Current(Kind) = Files.first();
  ShowList(Kind);
}

void ToolsPage::EditClick(TToolKind Kind) {
  const auto &edit = Window()->Parts.EditToolTask;
  if (!edit) {
    NotAvailable(EditorText(Kind));
    return;
  }
  const QString name = edit(Kind, Current(Kind));
  // An empty name leaves the list alone; otherwise the returned name, which need not be the one
  // passed in, becomes the current task.
  if (name.isEmpty()) return;
  Current(Kind) = name;
  InsertEntry(Kind, name, 0);
  ShowList(Kind);
}

void ToolsPage::SortClick(TToolKind Kind) {
  TToolList &l = List(Kind);
  if (!ConfirmMsgAt(TopRightPos(l.Sort), _("Sort tasks alphabetically?"))) return;
  // The selection is remembered by text, because sorting gives the task another row.
  const QString selected = l.List->currentItem() ? l.List->currentItem()->text() : QString();
  QStringList entries = Entries(Kind);
  // Names that differ only in case compare as equal and keep their order: "b", "A", "a" becomes
  // "A", "a", "b".
  std::stable_sort(entries.begin(), entries.end(), [](const QString &A, const QString &B) {
    return A.compare(B, Qt::CaseInsensitive) < 0;
  });
  SetEntries(Kind, entries, selected.isEmpty() ? 0 : int(entries.indexOf(selected)));
  SaveEntries(Kind);
}

// Swaps the selected entry with its neighbour, and the selection follows it: row 2 with Step -1
// becomes row 1. The same task stays selected, so the panel needs no refresh.
void ToolsPage::MoveClick(TToolKind Kind, int Step) {
  TToolList &l = List(Kind);
  const int row = l.List->currentRow();
  const int to = row + Step;
  // Nothing happens without a selection or when the step would leave the list at either end.
  if (l.List->count() == 0 || row < 0 || to < 0 || to >= l.List->count()) return;
  QStringList entries = Entries(Kind);
  entries.swapItemsAt(row, to);
  SetEntries(Kind, entries, to);
  SaveEntries(Kind);
}

void ToolsPage::RemoveClick(TToolKind Kind) {
  TToolList &l = List(Kind);
  if (l.List->count() == 0) return;
  if (!ConfirmMsgAt(BottomRightPos(l.Remove), _("Remove selected items from list?"))) return;
  const int row = l.List->currentRow();
  if (row < 0) return;
  QStringList entries = Entries(Kind);
  entries.removeAt(row);
  // The entry that moves up into the gap is selected next, or the new last one: removing row 2 of
  // three gives row 1. Removing the sole entry gives -1 and an empty current task.
  const int next = qMin(row, int(entries.size()) - 1);
  Current(Kind) =
      next >= 0 ? ExpandTaskFileName(entries.at(next), ToolKindExtension(Kind)) : QString();
  SetEntries(Kind, entries, next);
  // Current was set to the neighbour above; otherwise ShowList would not find the removed task and
  // would jump to the first entry.
  ShowList(Kind);
}

void ToolsPage::RemoveAllClick(TToolKind Kind) {
  TToolList &l = List(Kind);
  if (l.List->count() == 0) return;
  if (!ConfirmMsgAt(BottomRightPos(l.RemAll), _("Remove all items from list?"))) return;
  SetEntries(Kind, {}, -1);
  // For the empty list ShowList saves the change, clears the panel and the current task and
  // disables the run buttons. Comment lines in the settings survive.
  ShowList(Kind);
}

void ToolsPage::ScheduleClick(TToolKind Kind) {
  if (Current(Kind).isEmpty()) return;
  // A ScheduleToolTask callback takes the place of the wizard below.
  if (const auto &schedule = Window()->Parts.ScheduleToolTask) {
    schedule(Kind, Current(Kind));
    return;
  }
  // A new scheduled task that runs the task file; the wizard reports what
  // goes wrong itself.
  static const TCvAction actions[3] = {paRestore, paVerify, paCleanup};
  TTaskScheduleDialog wizard(this);
  wizard.Execute(-1, actions[int(Kind)], CurrentTaskDir, Current(Kind), QString(), false);
}

void ToolsPage::ShortcutClick(TToolKind Kind) {
  const QString task = Current(Kind);
  if (task.isEmpty()) return;
  const TKindTexts &t = Texts(Kind);
  TToolList &l = List(Kind);
  const QString name = QFileInfo(task).completeBaseName();
  // A restore task "photos.xyz" gives the link name "Cv-Rest-photos".
  const QString link = QLatin1String(t.LinkPrefix) + name;
  const QString linkFile = GetDesktopFolder() + QLatin1Char('/') + link + QStringLiteral(".lnk");
  const QPoint at = BottomLeftPos(l.FromEdit);
  // The link may be stored under a name other than linkFile, so the check for an existing one goes
  // through ShellLinkFileName. The answer decides between the replace and the create question.
  const QString question = QFileInfo::exists(ShellLinkFileName(linkFile))
                               ? SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {link})
                               : SafeFormat(_("Create desktop shortcut for \"%s\"?"), {name});
  if (!ConfirmMsgAt(at, _(t.ShortcutCaption) + QLatin1Char('|') + question)) return;
  // The task in double quotes, then the kind's option and "hide": a batch
  // run without the main window.
  const QString arguments = QuoteIfContains(task, {}) + CmdOption(QLatin1String(t.Option)) +
                            CmdOption(QStringLiteral("h"));
  const int32_t result = CreateShellLinkEx(
      linkFile, QCoreApplication::applicationFilePath(), ProgramDir + QStringLiteral("CvIcons.dll"),
      arguments, CurrentTaskDir, _(t.Description) + name, t.IconIndex, false);
  // A negative result is an error code, whose system text is added to the message; the desktop is
  // refreshed after success.
  if (result < 0)
    ShowErrorMsgAt(at, _("Error creating desktop shortcut!") + QStringLiteral("\r\n") +
                           SystemErrorMessage(quint32(result)));
  else
    RefreshDesktop();
}

void ToolsPage::StartClick(TToolKind Kind) {
  const QString task = Current(Kind);
  if (task.isEmpty()) return;
  TToolList &l = List(Kind);
  // Verify alone asks here before it starts; restore and cleanup go straight on to the run.
  if (Kind == TToolKind::Verify &&
      !ConfirmMsgAt(BottomRightPos(l.Start),
                    SafeFormat(_("Start verify task \"%s\"?"), {QFileInfo(task).fileName()})))
    return;
  const TStartRuns &runs = Window()->Runs();
  // The program may have no run function for this kind; this is tested before the call is put
  // together.
  if (!runs.ToolTasks.Of(Kind)) {
    ShowErrorMsg(ToolRunNotAvailableText(Kind));
    return;
  }
  TToolTaskCall call;
  call.Kind = Kind;
  call.FileName = task;
  // The waiting time, the dialogs and the run values come from the main window, so the run uses
  // the settings in force when the button is pressed.
  call.WaitTime = Window()->Frame().RunValues.MsgWaitTime;
  if (Kind == TToolKind::Verify) call.LogMode = GetToolLogMode(8);
  call.SelAction = brOK;
  call.Interaction = iaPrompt;
  call.Dialogs = Window()->Dialogs();
  const TRunOutcome outcome = CallToolTask(runs, call, Window()->Frame().RunValues);
  if (!outcome.ShowLogFile.isEmpty()) Window()->ShowLog(outcome.ShowLogFile);
  // An end action chosen in the run is carried out here.
  if (outcome.Result != brOK && outcome.Result != brError && Window()->End())
    Window()->End()->PerformAction(outcome.Result);
}

void ToolsPage::ListClick(TToolKind Kind) {
  TToolList &l = List(Kind);
  QListWidgetItem *item = l.List->currentItem();
  // The call arrives queued, so the list may have been emptied or have lost its selection since
  // the row changed.
  if (!item) return;
  const QString entry = item->text();
  // For verify and cleanup a missing file leaves the entry in place with an empty panel; the
  // removal below applies to restore tasks.
  if (Kind != TToolKind::Restore) {
    ShowTask(Kind, entry);
    return;
  }
  const QString full = ExpandTaskFileName(entry, ToolKindExtension(Kind));
  if (QFileInfo(full).isFile()) {
    ShowTask(Kind, entry);
    return;
  }
  ShowErrorMsg(NotFoundText(full));
  QStringList entries = Entries(Kind);
  // The list may hold the task relative to CurrentTaskDir or as it was entered, so both spellings
  // are removed.
  entries.removeAll(MakeRelativePath(CurrentTaskDir, full));
  entries.removeAll(entry);
  SetEntries(Kind, entries, -1);
  // Current was not changed for the missing file and still names the task shown before, so
  // ShowList returns to that one if it is in the list.
  ShowList(Kind);
}

void ToolsPage::ListDblClick(TToolKind Kind) {
  // EditClick works on the current task, so the clicked entry is made current first. If its file
  // is missing, the editor is called with an empty name.
  if (QListWidgetItem *item = List(Kind).List->currentItem()) ShowTask(Kind, item->text());
  EditClick(Kind);
}

// Opens the editor for a task chosen in the notification icon's menu, without changing the list or
// the current task. If the file is gone, the entry leaves the menu, the list and the settings.
void ToolsPage::MenuItemClick(TToolKind Kind, const QString &Text) {
  const QString full = ExpandTaskFileName(Text, ToolKindExtension(Kind));
  if (QFileInfo(full).isFile()) {
    if (Window()->Parts.EditToolTask)
      Window()->Parts.EditToolTask(Kind, full);
    else
      NotAvailable(EditorText(Kind));
    return;
  }
  ShowErrorMsgAt(CursorPos(), NotFoundText(full));
  const QString relative = MakeRelativePath(CurrentTaskDir, full);
  TToolList &l = List(Kind);
  l.History->RemString(relative);
  l.History->RemString(Text);
  // The widget must lose the entry too, as SaveEntries rebuilds the history from it and would
  // bring the menu item back.
  QStringList entries = Entries(Kind);
  entries.removeAll(relative);
  entries.removeAll(Text);
  SetEntries(Kind, entries, l.List->currentRow());
  SaveEntries(Kind);
}

// Returns the list's number counted from one (restore 1, verify 2, cleanup 3), or ToolPageNone
// after the message about a missing file. The task becomes current and goes to the top of its
// list, but the page is not brought into view here.
int ToolsPage::OpenTask(TToolKind Kind, const QString &FileName) {
  QString name = FileName;
  if (!name.isEmpty() && QFileInfo(name).isFile()) {
    // The result of the editor is not used, so the task is entered under the name it was opened
    // with, even when no editor is set.
    if (Window()->Parts.EditToolTask) Window()->Parts.EditToolTask(Kind, name);
  } else {
    ShowErrorMsg(NotFoundText(FileName));
    name.clear();
  }
  if (name.isEmpty()) return ToolPageNone;
  Current(Kind) = name;
  InsertEntry(Kind, name, 0);
  SaveEntries(Kind);
  return int(Kind) + 1;
}

// Returns true for a command this page has taken, even if it had nothing to do, such as moving the
// first entry up. False means the command was not handled here.
bool ToolsPage::Command(TMainCommand Command, int Arg) {
  using C = TMainCommand;
  switch (Command) {
    case C::ShowToolsPage: ShowToolsPage(Arg); return true;
    case C::MoveUp: MoveClick(FActive, -1); return true;
    case C::MoveDown: MoveClick(FActive, 1); return true;
    case C::EditTask: EditClick(FActive); return true;
    case C::StartRestore:
    case C::StartVerify:
    case C::StartCleanup: {
      const TToolKind kind = Command == C::StartRestore  ? TToolKind::Restore
                             : Command == C::StartVerify ? TToolKind::Verify
                                                         : TToolKind::Cleanup;
      // A start command counts only for the list in view; for another kind it is declined, so no
      // task is started that the user does not see.
      if (kind != FActive) return false;
      StartClick(kind);
      return true;
    }
    case C::NewRestoreTask: NewClick(TToolKind::Restore); return true;
    case C::NewVerifyTask: NewClick(TToolKind::Verify); return true;
    case C::NewCleanupTask: NewClick(TToolKind::Cleanup); return true;
    default: return false;
  }
}
