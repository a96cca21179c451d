/*
 * Keeps a list of external applications, shows it as entries at the end of a menu, and lets the
 * user edit it in a dialog. TAppList reads and writes the list in an ini section and passes a
 * click on a menu entry to OnAppMenuClick with the application's path. TAppListDialog edits its
 * own copy, FList, and hands it back only on OK. Neither loading nor editing rebuilds the menu:
 * UpdateMenu must be called afterwards.
 */
#include "AppListDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "IniFileUtils.h"
#include "InputTextDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

// Pads to at least two digits: 3 gives "App03", 100 gives "App100". LoadFromIni and SaveToIni must
// both use it to find the same keys.
QString KeyOf(int Index) { return QStringLiteral("App%1").arg(Index, 2, 10, QLatin1Char('0')); }

// Starts the object name of each menu entry; AppItemClick cuts it off again to get the index.
const QString ItemPrefix = QStringLiteral("miApp");

// Positions in the icon list built by the dialog's constructor; both must keep the same order.
// glEdit, for example, is 4 and picks "doc-open".
enum Glyph { glOk, glCancel, glAdd, glRemove, glEdit, glRename, glUp, glDown };

}  // namespace

// The entries must leave the menu with the list, as their click handlers hold a pointer to it.
TAppList::~TAppList() { ClearMenu(); }

// Copies the applications only. The menu and the handlers of this list stay as they are, and the
// menu is not rebuilt.
void TAppList::Assign(const TAppList &Other) {
  if (&Other == this) return;
  FItems = Other.FItems;
}

int TAppList::AddApp(const QString &Desc, const QString &AppPath) {
  FItems.append({Desc, AppPath});
  return int(FItems.size()) - 1;
}

// Replaces the list; a missing "Count" leaves it empty. Entries without a caption, or whose path
// is no existing file, are dropped and the rest close up, so an index in the list can differ from
// the number in the file.
void TAppList::LoadFromIni(const TMemIniFile &Ini, const QString &Section) {
  FItems.clear();
  const int count = Ini.ReadInteger(Section, QStringLiteral("Count"), 0);
  for (int i = 0; i < count; ++i) {
    const QString value = Ini.ReadString(Section, KeyOf(i), QString());
    if (value.isEmpty()) continue;
    // Splits at the first bar, so further bars belong to the path.
    const qsizetype bar = value.indexOf(QLatin1Char('|'));
    const QString desc = bar < 0 ? value : value.left(bar);
    const QString path = bar < 0 ? QString() : value.mid(bar + 1);
    if (!desc.isEmpty() && !path.isEmpty() && QFileInfo(path).isFile()) AddApp(desc, path);
  }
}

// A missing file gives false and leaves the list untouched; true says only that the file exists,
// not that it held any application.
bool TAppList::LoadFromIni(const QString &FileName, const QString &Section) {
  if (!QFileInfo::exists(FileName)) return false;
  const TMemIniFile ini(FileName);
  LoadFromIni(ini, Section);
  return true;
}

// Changes Ini only in memory; calling UpdateFile is left to the caller. Higher-numbered keys from
// a longer list are not deleted, but the reader stops at "Count".
void TAppList::SaveToIni(TMemIniFile &Ini, const QString &Section) const {
  Ini.WriteInteger(Section, QStringLiteral("Count"), Count());
  for (int i = 0; i < Count(); ++i)
    Ini.WriteString(Section, KeyOf(i),
                    FItems.at(i).Caption + QLatin1Char('|') + FItems.at(i).AppPath);
}

// The old menu is cleared first, while FMenu and FMenuSize still belong to it. FMenuSize then
// records how many actions the new menu has of its own, so these must be added before this call.
// Null just detaches the list.
void TAppList::SetMenu(QMenu *Menu) {
  ClearMenu();
  FMenu = Menu;
  if (!FMenu) return;
  FMenuSize = int(FMenu->actions().size());
  BuildMenu();
}

// Removes actions from the end until the menu's own are left. With 3 own actions and 2
// applications the menu holds 6, counting the separator, and shrinks back to 3. Actions that
// others append later would go too.
void TAppList::ClearMenu() {
  if (!FMenu) return;
  QList<QAction *> actions = FMenu->actions();
  while (actions.size() > FMenuSize) {
    QAction *last = actions.takeLast();
    FMenu->removeAction(last);
    delete last;
  }
}

void TAppList::BuildMenu() {
  if (!FMenu) return;
  // The draw and measure handlers are looked at only while building, so they must be set before
  // SetMenu or UpdateMenu. OnAppMenuClick is looked up at the click and may be set later.
  const auto handlers = [this](QAction *Item) {
    if (OnAppDrawItem || OnAppMeasureItem)
      SetActionDrawEvents(Item, OnAppDrawItem, OnAppMeasureItem);
  };
  handlers(FMenu->addSeparator());
  for (int i = 0; i < Count(); ++i) {
    QAction *item = FMenu->addAction(FItems.at(i).Caption);
    item->setObjectName(ItemPrefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    // With item as the context object, the connection ends when ClearMenu deletes the entry.
    QObject::connect(item, &QAction::triggered, item, [this, item] { AppItemClick(item); });
    handlers(item);
  }
}

void TAppList::UpdateMenu() {
  ClearMenu();
  BuildMenu();
}

// "miApp07" gives index 7 in the list as it is now. The range test covers a list that has become
// shorter since the menu was built.
void TAppList::AppItemClick(QAction *Item) {
  bool ok = false;
  const int index = Item->objectName().mid(ItemPrefix.size()).toInt(&ok);
  if (ok && index >= 0 && index < Count() && OnAppMenuClick) OnAppMenuClick(Item, Apps(index));
}

// ---- The editor ---------------------------------------------------------------------------

TAppListDialog::TAppListDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("AppListDialog"));
  setWindowTitle(DT_("Edit application list"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("add"),
       QStringLiteral("remove"), QStringLiteral("doc-open"), QStringLiteral("edit"),
       QStringLiteral("folder-up"), QStringLiteral("b-down")},
      16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  auto *laPath = new QLabel(DT_("Path:"), this);
  edAppPath = new QLineEdit(this);
  edAppPath->setObjectName(QStringLiteral("edAppPath"));
  edAppPath->setReadOnly(true);
  laPath->setBuddy(edAppPath);
  left->addWidget(lbxStringList, 1);
  left->addWidget(laPath);
  left->addWidget(edAppPath);
  row->addLayout(left, 1);

  auto *right = new QVBoxLayout;
  auto *gbApp = new QGroupBox(DT_("Application"), this);
  auto *app = new QVBoxLayout(gbApp);
  btnAdd = NewDialogButton(gbApp, "btnAdd", DT_("Add"), imlGlyphs, glAdd, 0);
  btnDelete = NewDialogButton(gbApp, "btnDelete", DT_("Remove"), imlGlyphs, glRemove, 0);
  btnEdit = NewDialogButton(gbApp, "btnEdit", DT_("Change"), imlGlyphs, glEdit, 0);
  btnRename = NewDialogButton(gbApp, "btnRename", DT_("Rename"), imlGlyphs, glRename, 0);
  for (IconButton *b : {btnAdd, btnDelete, btnEdit, btnRename}) app->addWidget(b);
  right->addWidget(gbApp);
  auto *gbOrder = new QGroupBox(DT_("Change order"), this);
  auto *order = new QHBoxLayout(gbOrder);
  UpBtn = NewDialogButton(gbOrder, "UpBtn", QString(), imlGlyphs, glUp, 0);
  UpBtn->setToolTip(DT_("Move item up"));
  UpBtn->setMinimumWidth(0);
  DownBtn = NewDialogButton(gbOrder, "DownBtn", QString(), imlGlyphs, glDown, 0);
  DownBtn->setToolTip(DT_("Move item down"));
  DownBtn->setMinimumWidth(0);
  order->addWidget(UpBtn);
  order->addWidget(DownBtn);
  right->addWidget(gbOrder);
  right->addStretch(1);
  row->addLayout(right);
  main->addLayout(row, 1);
  AddOkCancelButtons(this, main, DT_("OK"), DT_("Cancel"), imlGlyphs, glOk, glCancel, OKBtn,
                     CancelBtn);

  // The two questions to the user are held in function members, so the button handlers know only
  // their results. Description carries the proposal in and the answer out; false means cancelled.
  AskDescription = [this](QWidget *Button, const QString &ProgramFile, QString &Description) {
    return InputText(BottomLeftPosXY(Button, -100, 10),
                     SafeFormat(DT_("Application (%s)"), {QFileInfo(ProgramFile).fileName()}),
                     DT_("Description:"), false, Description);
  };
  // Returns an empty text on cancel, which the callers take as "change nothing".
  AskProgram = [this](const QString &Folder, const QString &FileName) {
    QFileDialog dialog(this, DT_("Select application"), Folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Keeps the user from renaming, deleting or creating files in the dialog.
    dialog.setOption(QFileDialog::ReadOnly);
    // Both filters match every file, so a program needs no particular extension.
    dialog.setNameFilters(
        {DT_("Programs") + QStringLiteral(" (*)"), DT_("all") + QStringLiteral(" (*)")});
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  };

  connect(lbxStringList, &QListWidget::currentRowChanged, this, [this](int Row) {
    edAppPath->setText(Row >= 0 && Row < FList.Count() ? FList.Apps(Row) : QString());
  });
  connect(btnAdd, &QPushButton::clicked, this, &TAppListDialog::btnAddClick);
  connect(btnDelete, &QPushButton::clicked, this, &TAppListDialog::btnDeleteClick);
  connect(btnEdit, &QPushButton::clicked, this, &TAppListDialog::btnEditClick);
  connect(btnRename, &QPushButton::clicked, this, &TAppListDialog::btnRenameClick);
  connect(UpBtn, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { Move(1); });
  resize(480, 340);
}

// Rebuilds the widget from FList and selects Index; an index out of range, as with an empty list,
// selects nothing. Rows and FList indices must agree, so each change to FList ends with this call.
// Signals are blocked meanwhile, which is why the path field is set here by hand.
void TAppListDialog::ShowList(int Index) {
  const QSignalBlocker block(lbxStringList);
  lbxStringList->clear();
  for (const TAppDesc &d : FList.Items()) lbxStringList->addItem(d.Caption);
  if (Index < 0 || Index >= FList.Count()) {
    lbxStringList->setCurrentRow(-1);
    edAppPath->clear();
  } else {
    lbxStringList->setCurrentRow(Index);
    edAppPath->setText(FList.Apps(Index));
  }
}

// Works on a copy, so Cancel leaves AList unchanged. AppPath is the folder where Add starts
// looking when no row is selected.
bool TAppListDialog::Execute(QPoint APos, const QString &ATitle, const QString &AppPath,
                             TAppList &AList) {
  PlaceForm(this, APos);
  setWindowTitle(ATitle);
  FAppPath = AppPath;
  FList.Assign(AList);
  ShowList(0);
  if (exec() != mrOk) return false;
  AList.Assign(FList);
  return true;
}

// Starts in the folder of the selected application and proposes the file name without its last
// extension as caption: "foo.bar.sh" gives "foo.bar". Cancelling either question adds nothing.
void TAppListDialog::btnAddClick() {
  const int row = lbxStringList->currentRow();
  const QString folder =
      row >= 0 && row < FList.Count() ? QFileInfo(FList.Apps(row)).absolutePath() : FAppPath;
  const QString file = AskProgram(folder, QString());
  if (file.isEmpty()) return;
  QString desc = QFileInfo(file).completeBaseName();
  if (!AskDescription(btnAdd, file, desc)) return;
  ShowList(FList.AddApp(desc, file));
}

void TAppListDialog::btnDeleteClick() {
  const int row = lbxStringList->currentRow();
  if (row < 0 || row >= FList.Count()) return;
  if (!ConfirmMsgAt(BottomLeftPosXY(btnDelete, -100, 10),
                    SafeFormat(DT_("Remove application: \"%s\"?"), {FList.Captions(row)})))
    return;
  FList.Items().removeAt(row);
  // The selection stays on the same row, or moves to the new last one. Removing row 2 of three
  // selects row 1; removing the only entry gives -1, no selection.
  ShowList(row < FList.Count() ? row : FList.Count() - 1);
}

// Both questions are answered before anything is stored, so a cancel never leaves a new path with
// an old caption. The proposed caption comes from the new file, not from the present caption.
void TAppListDialog::btnEditClick() {
  const int row = lbxStringList->currentRow();
  if (row < 0 || row >= FList.Count()) return;
  const QFileInfo current(FList.Apps(row));
  const QString file = AskProgram(current.absolutePath(), current.fileName());
  if (file.isEmpty()) return;
  QString desc = QFileInfo(file).completeBaseName();
  if (!AskDescription(btnEdit, file, desc)) return;
  FList.SetCaptions(row, desc);
  FList.SetApps(row, file);
  ShowList(row);
}

void TAppListDialog::btnRenameClick() {
  const int row = lbxStringList->currentRow();
  if (row < 0 || row >= FList.Count()) return;
  QString desc = FList.Captions(row);
  if (!AskDescription(btnRename, FList.Apps(row), desc)) return;
  FList.SetCaptions(row, desc);
  ShowList(row);
}

void TAppListDialog::Move(int Delta) {
  const int row = lbxStringList->currentRow();
  const int to = row + Delta;
  // Without a selection row is -1, and moving down would give the valid target 0; hence the
  // separate test of row. At either end of the list nothing happens.
  if (row < 0 || to < 0 || to >= FList.Count()) return;
  FList.Items().swapItemsAt(row, to);
  ShowList(to);
}

bool EditAppList(QPoint APos, const QString &ATitle, const QString &AppPath, TAppList &AList) {
  TAppListDialog dialog(MainForm());
  return dialog.Execute(APos, ATitle, AppPath, AList);
}
