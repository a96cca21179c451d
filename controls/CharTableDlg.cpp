/*
 * Shows a modal grid of the codes 0 to 255 drawn in a chosen font and returns the code picked.
 * SelectCharacter runs Execute, which fills the grid for the font, places the form and waits for
 * the user; the grid's current cell is the single record of the choice. A click in the grid or a
 * hexadecimal value typed into leValue moves that cell, and SelectedCode turns it back into a code
 * when the form closes with mrOk. The result 0 stands for cancel, for no selection and for code 0
 * alike.
 */
#include "CharTableDlg.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
// One header line plus 16 digits in each direction, which leaves 16 x 16 = 256 cells for the
// codes.
constexpr int kCells = 17;
constexpr int kCellSize = 20;

// Draws a cell's text 3 pixels right and below its corner, unclipped by the
// style's item margins (the cells are only 20 pixels wide).
class TCharCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    p->save();
    const bool header = index.row() == 0 || index.column() == 0;
    const QPalette &pal = option.palette;
    if (header)
      p->fillRect(option.rect, pal.button());
    else if (option.state & QStyle::State_Selected)
      p->fillRect(option.rect, pal.highlight());
    p->setPen(header                                    ? pal.color(QPalette::ButtonText)
              : (option.state & QStyle::State_Selected) ? pal.color(QPalette::HighlightedText)
                                                        : pal.color(QPalette::Text));
    // The option comes straight from the view, without initStyleOption, so the item's own font has
    // to be read from the model here.
    p->setFont(qvariant_cast<QFont>(index.data(Qt::FontRole)));
    p->setClipRect(option.rect);
    p->drawText(option.rect.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                index.data(Qt::DisplayRole).toString());
    p->restore();
  }
};

}  // namespace

TCharTableDialog::TCharTableDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("CharTableDialog"));
  setWindowTitle(DT_("Character table"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  CharGrid = new QTableWidget(kCells, kCells, this);
  CharGrid->setObjectName(QStringLiteral("CharGrid"));
  CharGrid->horizontalHeader()->hide();
  CharGrid->verticalHeader()->hide();
  // The style's minimum section size may be above 20 pixels. It is lowered so that rows and
  // columns can keep the size from which the fixed side of the grid is worked out below.
  CharGrid->horizontalHeader()->setMinimumSectionSize(kCellSize);
  CharGrid->verticalHeader()->setMinimumSectionSize(kCellSize);
  CharGrid->horizontalHeader()->setDefaultSectionSize(kCellSize);
  CharGrid->verticalHeader()->setDefaultSectionSize(kCellSize);
  CharGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CharGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  CharGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CharGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CharGrid->setItemDelegate(new TCharCellDelegate(CharGrid));
  // 17 x 20 = 340 pixels of cells plus the frame on both sides. The scroll bars are off, so a
  // smaller side would put the last row and column out of reach.
  const int side = kCells * kCellSize + 2 * CharGrid->frameWidth();
  CharGrid->setFixedSize(side, side);
  DefFontName = CharGrid->font().family();
  main->addWidget(CharGrid);

  auto *bottom = new QHBoxLayout;
  laValue = new QLabel(DT_("Hex value:"), this);
  leValue = new QLineEdit(this);
  leValue->setObjectName(QStringLiteral("leValue"));
  leValue->setMaxLength(4);
  leValue->setFixedWidth(50);
  laValue->setBuddy(leValue);
  OKBtn = NewDialogButton(this, "OKBtn", DT_("Select"), imlGlyphs, 0, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(this, "CancelBtn", DT_("Cancel"), imlGlyphs, 1, mrCancel);
  CancelBtn->SetCancel(true);
  bottom->addWidget(laValue);
  bottom->addWidget(leValue);
  bottom->addStretch(1);
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  main->addLayout(bottom);

  connect(leValue, &QLineEdit::textChanged, this, &TCharTableDialog::leValueChange);
  // A double click on a code cell acts like the Select button: the first click has already made
  // the cell current. Header cells, in row 0 or column 0, must not close the form.
  connect(CharGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
    if (row > 0 && col > 0) done(mrOk);
  });
}

// Builds new items for the whole grid; setItem hands them to the table, which deletes those of an
// earlier fill. GridFontName must be set before the call, and an empty name falls back to the
// form's own font.
void TCharTableDialog::FillGrid() {
  QFont header(DefFontName);
  header.setPointSize(8);
  QFont chars(GridFontName.isEmpty() ? DefFontName : GridFontName);
  chars.setPointSize(8);
  for (int r = 0; r < kCells; ++r)
    for (int c = 0; c < kCells; ++c) {
      auto *item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      if (r == 0 || c == 0) {
        // Header cells: the digit of the column or the row, in the grid's font.
        const int n = r == 0 ? c - 1 : r - 1;
        // The corner cell gives n = -1 and stays empty. Column 11 gives n = 10, shown as "0A".
        if (n >= 0) item->setText(QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper());
        item->setFont(header);
        item->setFlags(Qt::ItemIsEnabled);
      } else {
        const int code = (c - 1) + 16 * (r - 1);
        const QChar ch(code);
        // Control codes such as 0 to 31 leave their cell blank, but it can still be selected and
        // returned.
        if (ch.isPrint()) item->setText(QString(ch));
        item->setFont(chars);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      }
      CharGrid->setItem(r, c, item);
    }
}

int TCharTableDialog::Execute(QPoint APos, const QString &AFontName) {
  GridFontName = AFontName;
  FillGrid();
  // The form takes its final size before PlaceForm positions it.
  adjustSize();
  PlaceForm(this, APos);
  CharGrid->setFocus();
  if (exec() != mrOk) return 0;
  const int code = SelectedCode();
  return code < 0 ? 0 : code;
}

// Inverse of SelectedCode: 65 goes to row 65 / 16 + 1 = 5 and column 65 % 16 + 1 = 2. A code out
// of range leaves the selection alone.
void TCharTableDialog::SelectCode(int Code) {
  if (Code < 0 || Code > 255) return;
  CharGrid->setCurrentCell(Code / 16 + 1, Code % 16 + 1);
}

int TCharTableDialog::SelectedCode() const {
  const int r = CharGrid->currentRow(), c = CharGrid->currentColumn();
  if (r < 1 || c < 1) return -1;
  return (c - 1) + 16 * (r - 1);
}

// Runs at every keystroke, so typing "41" selects code 4 first and then 65. Text that is no
// hexadecimal number, or is above FF, keeps the last selection: after "1FF" the cell of 1F stays
// current.
void TCharTableDialog::leValueChange(const QString &Text) {
  bool ok = false;
  const int code = Text.trimmed().toInt(&ok, 16);
  if (ok && code >= 0 && code <= 0xFF) SelectCode(code);
}

int SelectCharacter(QPoint APos, const QString &AFontName) {
  TCharTableDialog dlg;
  return dlg.Execute(APos, AFontName);
}
