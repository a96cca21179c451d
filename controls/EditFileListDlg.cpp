/*
 * Lets the user edit a list of file names in a modal dialog. Execute copies the caller's list into
 * the list widget, runs the dialog and copies the rows back only after OK, so changes stay inside
 * the widget until then. Add and Edit both go through ChooseFiles, which runs a child file dialog
 * and turns the chosen paths into list entries. ChooseFiles reads the base directory, prompt and
 * filter that Execute stores, so it depends on Execute having run first.
 */
#include "EditFileListDlg.h"

#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
// The values are positions in the icon name list built in the constructor, so both must keep the
// same order: glRemove is 4 and picks "remove", the fifth name.
enum Glyph { glOk, glCancel, glAdd, glEdit, glRemove, glDelAll, glUp, glDown };
}  // namespace

// Reads the parts in pairs of text and patterns: "Images|*.png;*.jpg" splits into two parts and
// gives "Images (*.png *.jpg)". A last part without a partner is dropped, and an empty filter
// gives an empty list.
QStringList FileDialogNameFilters(const QString &Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts.at(i + 1);
    // Qt expects the patterns inside the parentheses to be separated by blanks, not semicolons.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    result << parts.at(i) + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
  }
  return result;
}

TEditFileListDialog::TEditFileListDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("EditFileListDialog"));
  setWindowTitle(DT_("Edit items from list"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("add"),
       QStringLiteral("edit"), QStringLiteral("remove"), QStringLiteral("doc-delete"),
       QStringLiteral("folder-up"), QStringLiteral("b-down")},
      16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  lbDesc = new QLabel(this);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  // The description comes from the caller; as plain text, characters such as "<" are shown as they
  // are instead of being read as markup.
  lbDesc->setTextFormat(Qt::PlainText);
  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setMinimumSize(300, 200);
  lbDesc->setBuddy(lbxStringList);
  left->addWidget(lbDesc);
  left->addWidget(lbxStringList, 1);
  main->addLayout(left, 1);

  auto *right = new QVBoxLayout;
  gbxMove = new QGroupBox(DT_("Move item"), this);
  gbxMove->setObjectName(QStringLiteral("gbxMove"));
  auto *move = new QHBoxLayout(gbxMove);
  // The last argument is 0, the value of mrNone, for the buttons that work on the list; only OK
  // and Cancel pass a modal result.
  UpBtn = NewDialogButton(gbxMove, "UpBtn", QString(), imlGlyphs, glUp, 0);
  UpBtn->setToolTip(DT_("Move file up"));
  UpBtn->setMinimumWidth(40);
  DownBtn = NewDialogButton(gbxMove, "DownBtn", QString(), imlGlyphs, glDown, 0);
  DownBtn->setToolTip(DT_("Move file down"));
  DownBtn->setMinimumWidth(40);
  move->addWidget(UpBtn);
  move->addWidget(DownBtn);
  btnAdd = NewDialogButton(this, "btnAdd", DT_("Add"), imlGlyphs, glAdd, 0);
  btnEdit = NewDialogButton(this, "btnEdit", DT_("Edit"), imlGlyphs, glEdit, 0);
  btnDelete = NewDialogButton(this, "btnDelete", DT_("Remove"), imlGlyphs, glRemove, 0);
  btnDelAll = NewDialogButton(this, "btnDelAll", DT_("Remove all"), imlGlyphs, glDelAll, 0);
  OKBtn = NewDialogButton(this, "OKBtn", DT_("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(this, "CancelBtn", DT_("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  right->addWidget(gbxMove);
  for (IconButton *b : {btnAdd, btnEdit, btnDelete, btnDelAll}) right->addWidget(b);
  right->addStretch(1);
  right->addWidget(OKBtn);
  right->addWidget(CancelBtn);
  main->addLayout(right);

  // The suite's own open dialog, so that it looks alike everywhere.
  OpenDialog = new QFileDialog(this);
  OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
  OpenDialog->setOption(QFileDialog::DontUseNativeDialog, true);
  OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog->setSizeGripEnabled(true);

  connect(btnAdd, &QPushButton::clicked, this, &TEditFileListDialog::btnAddClick);
  connect(btnEdit, &QPushButton::clicked, this, &TEditFileListDialog::btnEditClick);
  connect(btnDelete, &QPushButton::clicked, this, &TEditFileListDialog::btnDeleteClick);
  connect(btnDelAll, &QPushButton::clicked, this, &TEditFileListDialog::btnDelAllClick);
  // The offset is the direction in rows: -1 towards the top, 1 towards the end.
  connect(UpBtn, &QPushButton::clicked, this, [this] { MoveCurrentItem(lbxStringList, -1); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { MoveCurrentItem(lbxStringList, 1); });
}

// An empty Title keeps the caption set by the constructor. The options only show or hide buttons;
// the handlers do not check them again.
bool TEditFileListDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                                  const QString &Prompt, const QString &Dir, const QString &Ext,
                                  QStringList &SList, TEditOptions Options) {
  if (!Title.isEmpty()) setWindowTitle(Title);
  FPath = Dir;
  FPrompt = Prompt;
  FExt = Ext;
  lbDesc->setText(Desc);
  btnAdd->setVisible(Options.Contains(eoAdd));
  btnDelete->setVisible(Options.Contains(eoDelete));
  btnDelAll->setVisible(Options.Contains(eoDelete));
  btnEdit->setVisible(Options.Contains(eoEdit));
  gbxMove->setVisible(Options.Contains(eoOrder));
  // Rows of an earlier run would otherwise stay in front of the new ones.
  lbxStringList->clear();
  lbxStringList->addItems(SList);
  // Gives Edit a current row to work on from the start; an empty list has none.
  if (lbxStringList->count() > 0) lbxStringList->setCurrentRow(0);
  // Comes after the buttons were shown or hidden, so that hidden ones take no room, and before
  // PlaceForm, so that the dialog is positioned with its final size.
  adjustSize();
  PlaceForm(this, APos);
  lbxStringList->setFocus();
  if (exec() != mrOk) return false;
  // The rows hold their own copies of the texts, so the caller's list can be emptied and refilled
  // in the new order.
  SList.clear();
  for (int i = 0; i < lbxStringList->count(); ++i) SList << lbxStringList->item(i)->text();
  return true;
}

// Returns an empty list when the file dialog is cancelled, which both callers take as "change
// nothing". The same OpenDialog object serves each run, so directory, filters, title and mode are
// set anew here.
QStringList TEditFileListDialog::ChooseFiles(const QString &TitleFormat, bool Multi) {
  const QListWidgetItem *cur = lbxStringList->currentItem();
  QString start = FPath;
  // Browsing starts beside the current entry if that has an absolute path: "/data/x/a.txt" starts
  // in "/data/x". Otherwise it starts in the base directory.
  if (cur && IsAbsolutePath(cur->text())) start = QFileInfo(cur->text()).absolutePath();
  OpenDialog->setDirectory(start);
  OpenDialog->selectFile(QString());
  OpenDialog->setNameFilters(FileDialogNameFilters(FExt));
  // The prompt replaces the placeholder: "Add %s" with the prompt "file" gives "Add file".
  OpenDialog->setWindowTitle(SafeFormat(TitleFormat, {FPrompt}));
  OpenDialog->setFileMode(Multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (OpenDialog->exec() != QDialog::Accepted) return {};
  QStringList entries;
  for (const QString &file : OpenDialog->selectedFiles()) {
    QString name = file;
    // Files below the base directory are kept relative to it.
    if (!FPath.isEmpty()) {
      // An empty result means that there is no relative form to use; the full path is then kept.
      const QString rel = MakeRelativePath(FPath, file);
      if (!rel.isEmpty()) name = rel;
    }
    // Quoting comes last, so that it judges the name as it will be stored: a blank in the base
    // directory does not matter once that part has been cut off.
    entries << QuoteIfContains(name, {u' ', u','});
  }
  return entries;
}

// New entries go to the end in the order the file dialog returns them, without a comparison with
// existing rows. The last one becomes current, and after a cancelled choice the current row stays.
void TEditFileListDialog::btnAddClick() {
  const QStringList files = ChooseFiles(DT_("Add %s"), true);
  for (const QString &f : files) lbxStringList->addItem(f);
  if (!files.isEmpty()) lbxStringList->setCurrentRow(lbxStringList->count() - 1);
}

// Replaces the text of the current row in place, so its position in the list is kept. Single
// selection in ChooseFiles fits the use of the first result only.
void TEditFileListDialog::btnEditClick() {
  QListWidgetItem *cur = lbxStringList->currentItem();
  if (!cur) return;
  const QStringList files = ChooseFiles(DT_("Replace %s"), false);
  if (!files.isEmpty()) cur->setText(files.first());
}

void TEditFileListDialog::btnDeleteClick() { RemoveCurrentItem(lbxStringList); }

// Empties only the widget; the caller's list follows on OK and is kept on Cancel.
void TEditFileListDialog::btnDelAllClick() { lbxStringList->clear(); }

// The dialog lives for one call, so no setting or entry carries over to the next one.
bool EditFileList(QPoint APos, const QString &Title, const QString &Desc, const QString &Prompt,
                  const QString &Dir, const QString &Ext, QStringList &SList,
                  TEditOptions Options) {
  TEditFileListDialog dlg;
  return dlg.Execute(APos, Title, Desc, Prompt, Dir, Ext, SList, Options);
}
