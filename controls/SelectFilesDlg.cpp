/*
 * Edits a name filter as a list of single files. Execute splits the filter text at "|" into the
 * left list, shows the files of the directory on the right, and joins the left list into a new
 * filter text on OK. The lists hold plain names: for a mask filter MaskToFileName converts on the
 * way in and FileNameToMask on the way out, while regular expressions pass unchanged. Adding and
 * removing affect just the left list, so cancelling leaves the filter alone.
 */
#include "SelectFilesDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "TextFilter.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// Positions in imlGlyphs, in the order of the names given to it in the constructor.
enum Glyph { glOk, glCancel, glAdd, glRemove };
}  // namespace

// Puts each wildcard into a set of its own, which matches just that character: "a*[1].txt" becomes
// "a[*][[]1].txt". A "]" needs no change once its "[" is enclosed.
QString FileNameToMask(const QString &Name) {
  QString mask;
  for (qsizetype i = 0; i < Name.size(); ++i) {
    const QChar c = Name.at(i);
    // "+" and "!" are special at the start of a mask alone, so "a+b!" stays as it is while "+b"
    // becomes "[+]b".
    if (c == u'[' || c == u'*' || c == u'?' || (i == 0 && c == u'+'))
      mask += QLatin1Char('[') + c + QLatin1Char(']');
    else if (i == 0 && c == u'!')
      mask += QStringLiteral("[ -!]");  // a set cannot begin with "!": blank to "!"
    else
      mask += c;
  }
  return mask;
}

QString MaskToFileName(const QString &Mask) {
  QString name = Mask;
  // The two leading forms are looked for at the start, the one place where FileNameToMask writes
  // them: "[ -!]a[*]" turns back into "!a*".
  if (name.startsWith(QStringLiteral("[ -!]"))) name.replace(0, 5, QStringLiteral("!"));
  if (name.startsWith(QStringLiteral("[+]"))) name.replace(0, 3, QStringLiteral("+"));
  name.replace(QStringLiteral("[[]"), QStringLiteral("["));
  name.replace(QStringLiteral("[*]"), QStringLiteral("*"));
  name.replace(QStringLiteral("[?]"), QStringLiteral("?"));
  return name;
}

TSelectFilesDialog::TSelectFilesDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("SelectFilesDialog"));
  setWindowTitle(_("Files to be backed up"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel"),
                                QStringLiteral("goto-prev-sect"), QStringLiteral("goto-next-sect")},
                               16, this);
  LoadDefaultSvgIcons({imlGlyphs});

  auto *main = new QVBoxLayout(this);
  laPath = new QLabel(_("Directory:"), this);
  lePath = new QLineEdit(this);
  lePath->setObjectName(QStringLiteral("lePath"));
  lePath->setReadOnly(true);
  laPath->setBuddy(lePath);
  main->addWidget(laPath);
  main->addWidget(lePath);

  auto *lists = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  Label1 = new QLabel(_("Selected files:"), this);
  lbFiles = new QListWidget(this);
  lbFiles->setObjectName(QStringLiteral("lbFiles"));
  lbFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Label1->setBuddy(lbFiles);
  left->addWidget(Label1);
  left->addWidget(lbFiles, 1);
  auto *middle = new QVBoxLayout;
  btnAdd = NewDialogButton(this, "btnAdd", QString(), imlGlyphs, glAdd, 0);
  btnAdd->setToolTip(_("Add selected files"));
  btnAdd->setMinimumWidth(40);
  btnRemove = NewDialogButton(this, "btnRemove", QString(), imlGlyphs, glRemove, 0);
  btnRemove->setToolTip(_("Remove selected files"));
  btnRemove->setMinimumWidth(40);
  middle->addStretch(1);
  middle->addWidget(btnAdd);
  middle->addWidget(btnRemove);
  middle->addStretch(1);
  auto *right = new QVBoxLayout;
  Label2 = new QLabel(_("Existing files:"), this);
  FileListBox = new QListWidget(this);
  FileListBox->setObjectName(QStringLiteral("FileListBox"));
  FileListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Label2->setBuddy(FileListBox);
  right->addWidget(Label2);
  right->addWidget(FileListBox, 1);
  // The two lists share the width equally, the buttons stand between them.
  lists->addLayout(left, 1);
  lists->addLayout(middle);
  lists->addLayout(right, 1);
  main->addLayout(lists, 1);

  cbInvert = new QCheckBox(_("Backup all files except the selected"), this);
  cbInvert->setObjectName(QStringLiteral("cbInvert"));
  main->addWidget(cbInvert);
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, glOk, glCancel, OKBtn, CancelBtn);
  resize(560, 400);

  connect(btnAdd, &QPushButton::clicked, this, &TSelectFilesDialog::btnAddClick);
  connect(btnRemove, &QPushButton::clicked, this, &TSelectFilesDialog::btnRemoveClick);
  // A double click has already selected the row, so the handlers of the arrow buttons, which work
  // on the selection, serve here too.
  connect(FileListBox, &QListWidget::itemDoubleClicked, this, &TSelectFilesDialog::btnAddClick);
  connect(lbFiles, &QListWidget::itemDoubleClicked, this, &TSelectFilesDialog::btnRemoveClick);
  SetTextTabStops(this, ScreenReaderActive);
}

// F11 shows the tool tip of the focused control. The path field falls back on its label's text
// when it has no tip. The key counts as handled even when there is nothing to show.
bool TSelectFilesDialog::ShowHintKey(QKeyEvent *e) {
  if (e->key() != Qt::Key_F11) return false;
  QWidget *w = focusWidget();
  QString hint = w ? w->toolTip() : QString();
  if (hint.isEmpty() && w == lePath) hint = laPath->text();
  if (!hint.isEmpty()) ShowTypedMsg(hint, mdtCustom);
  return true;
}

// Copies the selected names to the left list and keeps the right one unchanged. Names are compared
// without regard to case, so "a.txt" is skipped when "A.txt" is present.
void TSelectFilesDialog::btnAddClick() {
  for (int i = 0; i < FileListBox->count(); ++i) {
    const QListWidgetItem *item = FileListBox->item(i);
    if (!item->isSelected()) continue;
    bool present = false;
    for (int j = 0; j < lbFiles->count() && !present; ++j)
      present = lbFiles->item(j)->text().compare(item->text(), Qt::CaseInsensitive) == 0;
    if (!present) lbFiles->addItem(item->text());
  }
}

void TSelectFilesDialog::btnRemoveClick() {
  // Runs from the end because taking a row moves the later ones up: going forwards, removing row 1
  // would turn row 2 into row 1 and skip it. takeItem() gives up ownership, hence the delete.
  for (int i = lbFiles->count() - 1; i >= 0; --i)
    if (lbFiles->item(i)->isSelected()) delete lbFiles->takeItem(i);
}

bool TSelectFilesDialog::Execute(QPoint APos, const QString &Dir, TTextFilter &AFilter) {
  FileListBox->clear();
  const QDir dir(Dir);
  // Hidden and system files are offered as well, subdirectories are not. The entries are bare
  // names without the path; a directory that does not exist gives an empty list.
  FileListBox->addItems(
      dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase));
  lePath->setText(Dir);
  cbInvert->setChecked(AFilter.Mode() == fmExclude);
  lbFiles->clear();
  // Decides the conversion in both directions, so a mask "[+]b" is shown as "+b" and written back
  // as "[+]b".
  const bool masks = !AFilter.Regular();
  const QString text = AFilter.Filter();
  // A filter that matches everything holds no single files.
  if (!text.isEmpty() && text != AFilter.MatchAll())
    for (const QString &entry : text.split(QLatin1Char('|')))
      lbFiles->addItem(masks ? MaskToFileName(entry) : entry);
  if (APos.x() < 0 || APos.y() < 0) {
    PlaceForm(this, QPoint(-1, -1));
  } else {
    int x = APos.x(), y = APos.y();
    FitIntoWorkArea(x, y, frameGeometry().width(), frameGeometry().height());
    move(x, y);
  }
  // Up to here the filter has just been read, so leaving now keeps both its mode and its text.
  if (exec() != mrOk) return false;
  QStringList names;
  for (int i = 0; i < lbFiles->count(); ++i)
    names << (masks ? FileNameToMask(lbFiles->item(i)->text()) : lbFiles->item(i)->text());
  // Set before the text, so the chosen mode stays even when SetFilter throws.
  AFilter.SetMode(cbInvert->isChecked() ? fmExclude : fmInclude);
  try {
    AFilter.SetFilter(names.join(QLatin1Char('|')));
  } catch (const EFilterError &) {
    // The filter keeps its error text; the task editor shows it.
  }
  // Also reached after a filter error: the result says that the user confirmed, not that the text
  // was accepted.
  return true;
}

bool SelectFilesAt(QPoint APos, const QString &Dir, TTextFilter &AFilter) {
  TSelectFilesDialog dlg;
  return dlg.Execute(APos, Dir, AFilter);
}

// The negative point makes Execute take the centring branch instead of fitting a given position
// into the work area.
bool SelectFiles(const QString &Dir, TTextFilter &AFilter) {
  return SelectFilesAt(QPoint(-1, -1), Dir, AFilter);
}
