/*
 * Shows the files and directories a backup would take or leave out, with a choice of directories
 * and a name search. The caller's list is not copied: Execute keeps a pointer to it while the
 * dialog runs, BuildRows writes the numbers of the visible entries into FileIndex, and
 * TPreviewModel reads each cell through that index. Init should come before Execute, as it
 * restores the window's place, which the destructor saves again.
 */
#include "PreviewDlg.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IniFileUtils.h"
#include "IconButtons.h"
#include "PathUtils.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Both enums index the icon lists made in the constructor and must follow their order.
enum TGlyph { glOk, glSearch, glSearchNext };
enum TSmallImage { imFile, imDir, imLeftOut };
constexpr int kNameColumnRest = 215;  // the two other columns, designed at 96 dpi
const QString kSection = QStringLiteral("Preview");
}  // namespace

// The rows of the list, read from the caller's entries as the view asks.
class TPreviewModel : public QAbstractTableModel {
 public:
  // The form is owner and data source in one, so F stays valid as long as the model lives.
  explicit TPreviewModel(TShowFilePreview *Form) : QAbstractTableModel(Form), F(Form) {}

  int rowCount(const QModelIndex &parent) const override {
    // No rows without a list, which is the state before Execute and after it, when the view still
    // exists but the entries may be gone.
    return parent.isValid() || !F->FileList ? 0 : F->FFileCount;
  }
  int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 3; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole && section == 2)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
      case 0: return _("Name");
      case 1: return F->ShowCrTm ? _("Created") : _("Modified");
      case 2: return _("Size");
      default: return {};
    }
  }

  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || !F->FileList || index.row() >= F->FFileCount) return {};
    // A row is first turned into an entry number and then into the entry. FileIndex may hold -1 or
    // old numbers behind FFileCount, hence the checks on both steps.
    const int entry = F->FileIndex.value(index.row(), -1);
    if (entry < 0 || entry >= F->FileList->size()) return {};
    const QPair<QString, qint32> &e = F->FileList->at(entry);
    // The first character tells the kind: "*" a directory, "#" an entry left out, anything else a
    // file. An empty text counts as a file too.
    const QChar kind = e.first.isEmpty() ? QChar() : e.first.at(0);
    switch (role) {
      case Qt::DisplayRole: return CellText(e, kind, index.column());
      case Qt::DecorationRole: {
        if (index.column() != 0) return {};
        const int image = kind == u'*' ? imDir : kind == u'#' ? imLeftOut : imFile;
        return F->imlSmall->Icon(image);
      }
      case Qt::ForegroundRole:
        if (kind == u'*')
          return IsStyled() ? QApplication::palette().color(QPalette::Link) : QColor(0, 112, 160);
        if (kind == u'#') return GetStyledFontColor(TStyleFont::sfListItemTextSelected, Qt::red);
        return {};
      case Qt::TextAlignmentRole:
        if (index.column() == 2) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
      default: return {};
    }
  }

  // Must follow each change of FileList or FFileCount, so that the view asks for the row count and
  // cells again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  QString CellText(const QPair<QString, qint32> &e, QChar kind, int column) const {
    // The text behind the kind character is split at "|": " a.txt|10:15|5 kB" gives the name
    // "a.txt", the time "10:15" and the size "5 kB". Missing parts come out empty.
    const QStringList parts = e.first.mid(1).split(u'|');
    if (column == 0) return parts.value(0);
    if (kind == u'*') {
      if (column != 1) return {};
      // For a directory the number of the entry is its count of files, shown where files have
      // their time.
      return FormatCount(_("No files"), _("1 file"), _("%u files"), e.second);
    }
    if (kind == u'#') {
      if (column != 1) return {};
      // With poExclude the meaning is turned round: the entries marked "#" are then the ones not
      // excluded.
      return F->Exclude ? _("not excluded") : _("excluded");
    }
    if (column == 1) return parts.value(1);
    // The size: the rest behind the time.
    return parts.size() > 2 ? parts.mid(2).join(u'|') : QString();
  }

  TShowFilePreview *F;
};

TShowFilePreview::TShowFilePreview(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ShowFilePreview"));
  setWindowTitle(_("Backup selection preview"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("search"), QStringLiteral("goto-next-sect")}, 24, this);
  imlSmall = new TSvgIconList(
      {QStringLiteral("doc"), QStringLiteral("folder"), QStringLiteral("folder-delete")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs, imlSmall});

  auto *main = new QVBoxLayout(this);
  lblBase = new QLabel(this);
  lblBase->setObjectName(QStringLiteral("lblBase"));
  main->addWidget(lblBase);
  lvwFiles = new QTreeView(this);
  lvwFiles->setObjectName(QStringLiteral("lvwFiles"));
  lvwFiles->setRootIsDecorated(false);
  // Lets the view measure one row for all, which matters with long file lists.
  lvwFiles->setUniformRowHeights(true);
  lvwFiles->setItemsExpandable(false);
  lvwFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvwFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  lvwFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FModel = new TPreviewModel(this);
  lvwFiles->setModel(FModel);
  // The widths are shared out in resizeEvent; a stretched last column would work against that.
  lvwFiles->header()->setStretchLastSection(false);
  main->addWidget(lvwFiles, 1);
  lblHint1 = new QLabel(this);
  lblHint1->setObjectName(QStringLiteral("lblHint1"));
  lblHint1->setWordWrap(true);
  main->addWidget(lblHint1);

  auto *bottom = new QHBoxLayout;
  rgDirs = new QGroupBox(_("Show directories"), this);
  rgDirs->setObjectName(QStringLiteral("rgDirs"));
  auto *radios = new QVBoxLayout(rgDirs);
  rgDirsButtons = new QButtonGroup(this);
  const QStringList choices = {_("All"), _("Only selected"), _("Only not empty")};
  for (int i = 0; i < choices.size(); ++i) {
    auto *rb = new QRadioButton(choices.at(i), rgDirs);
    rb->setObjectName(QStringLiteral("rgDirs%1").arg(i));
    // The ids 0, 1 and 2 are the modes BuildRows tells apart.
    rgDirsButtons->addButton(rb, i);
    radios->addWidget(rb);
  }
  bottom->addWidget(rgDirs);
  auto *search = new QVBoxLayout;
  lblSearch = new QLabel(_("Search for matching file or directory"), this);
  edSearch = new QLineEdit(this);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  lblSearch->setBuddy(edSearch);
  search->addWidget(lblSearch);
  search->addWidget(edSearch);
  auto *searchButtons = new QHBoxLayout;
  btSearch = NewDialogButton(this, "btSearch", _("Find"), imlGlyphs, glSearch, 0);
  btSearch->setToolTip(_("Search for matching file or directory"));
  btSearchNext = NewDialogButton(this, "btSearchNext", _("Find next"), imlGlyphs, glSearchNext, 0);
  btSearchNext->setToolTip(_("Search for next matching file or directory"));
  searchButtons->addWidget(btSearch);
  searchButtons->addWidget(btSearchNext);
  searchButtons->addStretch(1);
  search->addLayout(searchButtons);
  search->addStretch(1);
  bottom->addLayout(search, 1);
  auto *ok = new QVBoxLayout;
  ok->addStretch(1);
  OKBtn = NewDialogButton(this, "OKBtn", _("OK"), imlGlyphs, glOk, mrOk);
  // There is nothing to discard here, so the one button serves as both default and cancel button.
  OKBtn->SetDefault(true);
  OKBtn->SetCancel(true);
  ok->addWidget(OKBtn);
  bottom->addLayout(ok);
  main->addLayout(bottom);

  resize(520, 480);
  PlaceForm(this, QPoint(-1, -1));
  SetTextTabStops(this, ScreenReaderActive);
  lblHint1->setFont(font());

  connect(btSearch, &QPushButton::clicked, this, &TShowFilePreview::btSearchClick);
  connect(btSearchNext, &QPushButton::clicked, this, &TShowFilePreview::btSearchNextClick);
  connect(rgDirsButtons, &QButtonGroup::idClicked, this, [this] {
    // The -1 keeps BuildRows from scrolling to a row.
    if (isVisible()) BuildRows(-1);
  });
}

TShowFilePreview::~TShowFilePreview() {
  // Without a name from Init there is nowhere to save the place.
  if (FIniName.isEmpty()) return;
  try {
    TMemIniFile ini(FIniName);
    ini.WriteInteger(kSection, QStringLiteral("Top"), y());
    ini.WriteInteger(kSection, QStringLiteral("Left"), x());
    ini.WriteInteger(kSection, QStringLiteral("Height"), height());
    ini.WriteInteger(kSection, QStringLiteral("Width"), width());
    ini.UpdateFile();
  } catch (const Exception &) {
    // A destructor cannot report; the place is only lost for this time.
  }
}

// Only the first name that is not empty counts. It is kept even when the file does not exist yet,
// so that the destructor can still save the place under it.
void TShowFilePreview::Init(const QString &AIniName) {
  if (!FIniName.isEmpty() || AIniName.isEmpty()) return;
  FIniName = AIniName;
  if (!QFileInfo::exists(AIniName)) return;
  try {
    const TMemIniFile ini(AIniName);
    // The present place and size are the defaults, so a missing key changes nothing. All four
    // values are read before the form is touched; a failure in reading leaves it as designed.
    const int top = ini.ReadInteger(kSection, QStringLiteral("Top"), y());
    const int left = ini.ReadInteger(kSection, QStringLiteral("Left"), x());
    const int h = ini.ReadInteger(kSection, QStringLiteral("Height"), height());
    const int w = ini.ReadInteger(kSection, QStringLiteral("Width"), width());
    resize(w, h);
    PlaceForm(this, QPoint(left, top));
  } catch (const Exception &) {
    // An unreadable file: the designed place.
  }
}

void TShowFilePreview::Execute(const QString &ATitle, const QString &Base, const QString &Hint,
                               TPreviewOptions AOptions, const TPreviewList &AFL) {
  setWindowTitle(ATitle);
  // Only the address is kept, so AFL must live until exec returns; the pointer is cleared right
  // after that.
  FileList = &AFL;
  lblBase->setText(ShortenPath(Base, 45));
  lblBase->setToolTip(Base);
  lblHint1->setText(Hint);
  Exclude = AOptions.Contains(poExclude);
  ShowCrTm = AOptions.Contains(poShowCrTm);
  // One slot for each entry, enough for the mode that shows all of them; BuildRows writes into it
  // without growing it.
  FileIndex = QList<int>(AFL.size(), -1);
  FFileCount = 0;
  FindIndex = 0;
  if (AOptions.Contains(poNoDirSel)) {
    rgDirs->setVisible(false);
    // Without the choice on screen the mode is fixed at 2, which hides empty directories.
    rgDirsButtons->button(2)->setChecked(true);
  } else {
    rgDirs->setVisible(true);
    rgDirsButtons->button(AOptions.Contains(poNotEmpty) ? 2 : 1)->setChecked(true);
  }
  // Shows an empty list for now; the rows are built in showEvent, once exec brings the form up.
  FModel->Reset();
  exec();
  FileList = nullptr;
  FileIndex.clear();
  FFileCount = 0;
  FModel->Reset();
}

void TShowFilePreview::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  BuildRows(0);
  // Sets the column widths although no real resize event is at hand; the null tells resizeEvent to
  // skip the base class.
  resizeEvent(nullptr);
}

// Collects the entries the chosen mode shows and, for Row 0 or more, scrolls to that row. Take a
// directory with 0 files, a file and an entry left out: mode 0 shows all three, mode 1 the first
// two, and mode 2 the file alone, so that FileIndex[0] is 1 and FFileCount is 1.
void TShowFilePreview::BuildRows(int Row) {
  if (!FileList) return;
  const int mode = rgDirsButtons->checkedId();
  FFileCount = 0;
  for (int i = 0; i < FileList->size(); ++i) {
    const QPair<QString, qint32> &e = FileList->at(i);
    const QChar kind = e.first.isEmpty() ? QChar() : e.first.at(0);
    bool show = true;
    if (mode == 1)
      show = kind != u'#';
    else if (mode == 2)
      show = kind == u'*' ? e.second != 0 : kind != u'#';
    if (show) FileIndex[FFileCount++] = i;
  }
  FModel->Reset();
  if (Row >= 0 && FFileCount > 0) lvwFiles->scrollTo(FModel->index(Row, 0));
  lvwFiles->viewport()->update();
}

void TShowFilePreview::resizeEvent(QResizeEvent *e) {
  if (e) TModalForm::resizeEvent(e);
  const int rest = ScaleToFormDpi(kNameColumnRest, this);
  // At 96 dpi a list 500 wide gives the name 500 - 215 = 285. The other columns take 120 + 70 =
  // 190, which leaves 25 free at the right. The name never gets less than 60.
  lvwFiles->setColumnWidth(0, qMax(ScaleToFormDpi(60, this), lvwFiles->width() - rest));
  lvwFiles->setColumnWidth(1, ScaleToFormDpi(120, this));
  lvwFiles->setColumnWidth(2, ScaleToFormDpi(70, this));
}

void TShowFilePreview::btSearchClick() {
  // Starts over at the first row; the search itself is the same as for "Find next".
  FindIndex = 0;
  btSearchNextClick();
}

void TShowFilePreview::btSearchNextClick() {
  QString mask = edSearch->text();
  // Text without wildcards is looked for anywhere in the name: "rep" becomes "*rep*", while
  // "*.txt" is used as typed.
  if (!mask.contains(u'*') && !mask.contains(u'?')) mask = u'*' + mask + u'*';
  // The mask is matched against the name shown in the first column, so that
  // a mask with an extension finds files too.
  while (FileList && FindIndex < FFileCount) {
    // Moved on before the test, so that the next call starts behind a match instead of finding it
    // again. After the last row it stays at the end, and "Find next" repeats the message until
    // "Find" starts over or more rows are shown.
    const int row = FindIndex++;
    const QModelIndex idx = FModel->index(row, 0);
    if (MatchesFileMask(mask, idx.data().toString())) {
      lvwFiles->setCurrentIndex(idx);
      lvwFiles->scrollTo(idx);
      return;
    }
  }
  ShowInfoMsgAt(TopRightPos(btSearchNext), _("No more matches found!"));
}

// Returns when the dialog is closed; AFL is needed no longer than that. The window's place is
// saved as dlg goes out of scope.
void PreviewBackupFiles(const QString &ATitle, const QString &Base, const QString &Hint,
                        TPreviewOptions AOptions, const TPreviewList &AFL) {
  TShowFilePreview dlg;
  dlg.Init(SettingsFileName);
  dlg.Execute(ATitle, Base, Hint, AOptions, AFL);
}
