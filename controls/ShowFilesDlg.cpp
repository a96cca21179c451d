/*
 * Runs a modal browser confined to one directory tree. Show checks the directory, fixes it as the
 * root and enters the modal loop; from then on a double click on a folder row leads down and the
 * up button leads back. Both go through ShowFolder, which keeps the list, the path label, the tool
 * tip and the up button in step with each other and with RootName.
 */
#include "ShowFilesDlg.h"

#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "PathUtils.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
// Indexes into imlGlyphs, so the order must match the icon names given in the constructor.
enum TGlyph { glClose, glFolderUp };
}  // namespace

TShowFilesDialog::TShowFilesDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ShowFilesDialog"));
  setWindowTitle(DT_("Show files"));
  setSizeGripEnabled(true);
  imlGlyphs = new TSvgIconList({QStringLiteral("close"), QStringLiteral("folder-up")}, 24, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  pnTop = new QLabel(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  pnTop->setFrameShape(QFrame::StyledPanel);
  pnTop->setTextInteractionFlags(Qt::TextSelectableByMouse);
  main->addWidget(pnTop);
  lvFiles = new TShellListView(this);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->SetShowFolders(true);
  lvFiles->SetShowHidden(true);
  main->addWidget(lvFiles, 1);
  auto *bottom = new QHBoxLayout;
  // The modal result 0 keeps the dialog open on a click; the slot connected below does the work.
  btnDirUp = NewDialogButton(this, "btnDirUp", QString(), imlGlyphs, glFolderUp, 0);
  btnDirUp->setToolTip(DT_("One directory up"));
  btnDirUp->setMinimumWidth(40);
  OKBtn = NewDialogButton(this, "OKBtn", DT_("Close"), imlGlyphs, glClose, mrOk);
  OKBtn->SetDefault(true);
  bottom->addWidget(btnDirUp);
  bottom->addStretch(1);
  bottom->addWidget(OKBtn);
  main->addLayout(bottom);
  resize(640, 420);
  PlaceForm(this, QPoint(-1, -1));

  connect(btnDirUp, &QPushButton::clicked, this, &TShowFilesDialog::btnDirUpClick);
  connect(lvFiles, &QTreeWidget::itemDoubleClicked, this, &TShowFilesDialog::lvFilesDblClick);
}

QString TShowFilesDialog::CurrentDir() const { return lvFiles->Folder(); }

void TShowFilesDialog::ShowFolder(const QString &Dir) {
  lvFiles->SetFolder(Dir);
  pnTop->setText(Dir);
  lvFiles->setToolTip(DT_("Directory:") + QLatin1Char(' ') + pnTop->text());
  // Folders compare as spelt: the view never leaves the starting folder.
  btnDirUp->setEnabled(AddTrailingDelimiter(Dir) != RootName);
}

void TShowFilesDialog::Show(const QString &ATitle, const QString &Dir) {
  setWindowTitle(ATitle.isEmpty() ? DT_("Show files") : ATitle);
  if (!QFileInfo(Dir).isDir()) {
    ShowErrorMsg(SafeFormat(DT_("Directory not found:\r\n%s!"), {Dir}));
    return;
  }
  // Has to be set before ShowFolder, which compares the new folder with it; for the root itself
  // the two are equal and the up button starts disabled.
  RootName = AddTrailingDelimiter(Dir);
  ShowFolder(Dir);
  exec();
}

void TShowFilesDialog::btnDirUpClick() {
  const QString cur = CurrentDir();
  // Tested again here, so that a click at the root, or where IsPathInDir says no, only disables
  // the button.
  if (AddTrailingDelimiter(cur) != RootName && IsPathInDir(RootName, cur))
    ShowFolder(GetParentDir(cur));
  else
    btnDirUp->setEnabled(false);
}

void TShowFilesDialog::lvFilesDblClick(QTreeWidgetItem *Item) {
  if (!TShellListView::IsFolder(Item)) return;
  // Column 0 holds the folder's name, which is joined to the folder shown now.
  ShowFolder(JoinPath(CurrentDir(), Item->text(0)));
}

void TShowFilesDialog::resizeEvent(QResizeEvent *e) {
  TModalForm::resizeEvent(e);
  lvFiles->FitColumns();
}

void TShowFilesDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  lvFiles->FitColumns();
}

void ShowDirectoryFiles(const QString &ATitle, const QString &Dir) {
  TShowFilesDialog dlg;
  dlg.Show(ATitle, Dir);
}
