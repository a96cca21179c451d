/*
 * Shows a pop-up list from which the user picks one entry, and reports the number stored with that
 * entry to a handler. The caller fills the list, sorted or in a given order, then calls ShowList,
 * which sizes the window to the texts and places it. A click or activation ends in lbSelectClick,
 * which closes the pop-up before it calls FOnSelect. The delegate draws the entries and reads
 * colour and scaling base from the dialog.
 */
#include "ListSelectDlg.h"

#include "WinUtils.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kItemHeight = 17;  // designed pixels per entry
// Holds the number reported for an entry. It travels with the item, so sorting does not separate
// it from its text.
constexpr int NumberRole = Qt::UserRole;

// Entries drawn as the pop-up always was: sky blue behind the chosen one,
// black text moved in by 18 % of the entry height.
class TPickItemDelegate : public QStyledItemDelegate {
 public:
  // The dialog is also the parent and deletes the delegate, because a list widget does not take
  // ownership of one.
  explicit TPickItemDelegate(TListSelectDialog *Owner)
      : QStyledItemDelegate(Owner), FOwner(Owner) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Replaces the style's own height, so that each row is 17 pixels scaled from the density the
    // dialog was created at.
    s.setHeight(ScaleToFormDpiFrom(kItemHeight, FOwner->PixelsPerInchOnCreate, FOwner));
    return s;
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor back = selected ? TColorToQColor(0xF0CAA6) : TColorToQColor(FOwner->BakColor());
    painter->fillRect(option.rect, back);
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    if (option.state & QStyle::State_HasFocus) {
      QPen pen(Qt::black, 1, Qt::DotLine);
      painter->save();
      painter->setPen(pen);
      // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is made
      // one pixel smaller to stay within the entry.
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
      painter->restore();
    }
    // A row of 17 pixels gives 3.06 and so an inset of 3; a row of 34 gives 6.
    const int d = int(std::lround(option.rect.height() * 0.18));
    const QRect text = option.rect.adjusted(d, d, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

 private:
  TListSelectDialog *FOwner;
};

}  // namespace

TListSelectDialog::TListSelectDialog(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("ListSelectDialog"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  setBackgroundRole(QPalette::Button);
  PixelsPerInchOnCreate = FormPixelsPerInch(this);

  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  lbSelect = new QListWidget(this);
  lbSelect->setObjectName(QStringLiteral("lbSelect"));
  lbSelect->setSelectionMode(QAbstractItemView::SingleSelection);
  lbSelect->setUniformItemSizes(true);
  lbSelect->setItemDelegate(new TPickItemDelegate(this));
  lbSelect->setFrameShape(QFrame::NoFrame);
  // The sort flag is kept as a property of the list widget; Sorted and SetSorted read and write it
  // there.
  lbSelect->setProperty("cvSorted", true);
  l->addWidget(lbSelect);
  resize(304, 242);
  connect(lbSelect, &QListWidget::itemClicked, this, [this] { lbSelectClick(); });
  // Activation covers the keyboard, so Enter chooses an entry as a click does.
  connect(lbSelect, &QListWidget::itemActivated, this, [this] { lbSelectClick(); });
}

TListSelectDialog::~TListSelectDialog() = default;

void TListSelectDialog::Clear() { lbSelect->clear(); }

bool TListSelectDialog::Sorted() const { return lbSelect->property("cvSorted").toBool(); }

void TListSelectDialog::SetSorted(bool ASorted) {
  if (Sorted() == ASorted) return;
  // Must be set before the entries go back in, because insertSorted looks at the flag to find each
  // position. Turning sorting off leaves the present order alone.
  lbSelect->setProperty("cvSorted", ASorted);
  if (!ASorted) return;
  // Sort what is there: take the entries out and insert them again.
  QList<QPair<QString, int>> items;
  for (int i = 0; i < lbSelect->count(); ++i)
    items.append({lbSelect->item(i)->text(), lbSelect->item(i)->data(NumberRole).toInt()});
  lbSelect->clear();
  for (const auto &it : items) insertSorted(it.first, it.second);
}

void TListSelectDialog::SetBakColor(TColor Color) {
  if (Color == FBakColor) return;
  FBakColor = Color;
  QPalette p = lbSelect->palette();
  // The palette colours the area below the last entry; the rows themselves are filled by the
  // delegate, which asks BakColor.
  p.setColor(QPalette::Base, TColorToQColor(Color));
  lbSelect->setPalette(p);
  lbSelect->viewport()->update();
}

int TListSelectDialog::insertSorted(const QString &AItem, int Number) {
  int pos = lbSelect->count();
  if (Sorted()) {
    // The list box's order: case-insensitive, an equal text goes behind
    // the ones already there.
    int lo = 0, hi = lbSelect->count();
    // Binary search for the first entry greater than AItem. Adding "b" to "a", "B", "c": mid 1 is
    // equal, so lo becomes 2; mid 2 is greater, so hi becomes 2, and "b" goes in at 2, behind "B".
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const QString t = lbSelect->item(mid)->text();
      if (QString::localeAwareCompare(t.toLower(), AItem.toLower()) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    pos = lo;
  }
  auto *item = new QListWidgetItem(AItem);
  // A negative Number stands for the row the entry gets now. It is stored once and not adjusted
  // when later entries move the row.
  item->setData(NumberRole, Number < 0 ? pos : Number);
  lbSelect->insertItem(pos, item);
  return pos;
}

void TListSelectDialog::Add(const QString &AItem) { insertSorted(AItem, -1); }

void TListSelectDialog::AddItem(const QString &AItem, int AIndex) {
  // A negative number is stored as it is, not taken for "its position".
  const int pos = insertSorted(AItem, 0);
  lbSelect->item(pos)->setData(NumberRole, AIndex);
}

void TListSelectDialog::AddList(const QStringList &AItems, const QString &Prefix) {
  // These entries all carry the number 0, so a handler cannot tell them apart by number.
  for (const QString &s : AItems) AddItem(Prefix + s, 0);
}

void TListSelectDialog::Assign(const QList<QPair<QString, int>> &AItems, int AIndex) {
  lbSelect->clear();
  for (const auto &it : AItems) {
    // A copy keeps the given order, as the list's Assign does.
    auto *item = new QListWidgetItem(it.first);
    item->setData(NumberRole, it.second);
    lbSelect->addItem(item);
  }
  // An index outside the list, such as -1, leaves the current row alone.
  if (AIndex >= 0 && AIndex < lbSelect->count()) lbSelect->setCurrentRow(AIndex);
}

QString TListSelectDialog::GetItem(int Index) const {
  // The list widget returns null for an index out of range, which becomes an empty string here.
  const QListWidgetItem *i = lbSelect->item(Index);
  return i ? i->text() : QString();
}

int TListSelectDialog::Count() const { return lbSelect->count(); }

int TListSelectDialog::ItemNumber(int Index) const {
  const QListWidgetItem *i = lbSelect->item(Index);
  // -1 stands for a missing entry, but AddItem can also store it as a real number.
  return i ? i->data(NumberRole).toInt() : -1;
}

void TListSelectDialog::ShowList(QPoint APos, int AHeight) {
  const int n = lbSelect->count();
  // An empty list opens no window at all.
  if (n == 0) return;
  const QFontMetrics fm(lbSelect->font());
  int w = 0;
  for (int i = 0; i < n; ++i) w = std::max(w, fm.horizontalAdvance(lbSelect->item(i)->text()));
  // With FWidth 200, a longest text of 180 gives 191 and the width stays 200; one of 195 gives
  // 206, so the width becomes 195 + 22 = 217.
  const int cw = w + 11 < FWidth ? FWidth : w + 22;
  // AHeight only limits a list that would be taller. Ten entries need 170: an AHeight of 100 is
  // used as it is, while 0 or 300 gives 176.
  const int ch = AHeight != 0 && AHeight < kItemHeight * n ? AHeight : kItemHeight * n + 6;
  resize(cw, ch);
  PlaceForm(this, APos, false);
  // Removes the choice left from the last showing, so the pop-up opens with no entry selected.
  lbSelect->clearSelection();
  lbSelect->setCurrentItem(nullptr);
  show();
  activateWindow();
  lbSelect->setFocus();
}

void TListSelectDialog::lbSelectClick() {
  QListWidgetItem *cur = lbSelect->currentItem();
  const bool chosen = cur && cur->isSelected();
  // The number is read before closing, because the handler may refill the list and the item would
  // then be gone.
  const int number = chosen ? cur->data(NumberRole).toInt() : 0;
  // Close first: the handler may show the pop-up again or open a window.
  close();
  if (FOnSelect && chosen) FOnSelect(number);
}

void TListSelectDialog::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  KeepFormOnScreen(this);
}

void TListSelectDialog::changeEvent(QEvent *e) {
  // The test below also requires an active window in this program. activeWindow is null when the
  // user switches to another program, and the list is then not closed here.
  QWidget::changeEvent(e);
  // Another window became active: the pop-up has lost the user.
  if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
      QApplication::activeWindow() != nullptr)
    close();
}
