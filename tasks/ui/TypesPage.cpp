/*
 * Shows an entry's file types in an include and an exclude list and carries out the user's moves
 * between them, the choice of the deciding list and the type filter. A move changes the
 * TExtensionList from Entry(), stores in the form's IncludeItem and ExcludeItem what to select
 * next, and ends in EntryChanged. FillTypeLists rebuilds both views from an entry, and
 * SelectTypeRow then sorts them and selects by those two values. Each row keeps its raw index,
 * count and size in column 0, where sorting, moving and the size delegate read them. The sort
 * order lives in each view's SortState property, so it outlasts a refill.
 */
#include "TypesPage.h"

#include "BackupForm.h"
#include "CvUtils.h"
#include "DirectoriesPage.h"
#include "EditorWidgets.h"
#include "FilterDlg.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "ToolsPanel.h"
#include "TypeLists.h"
#include "WinUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

enum : int {
  imgUpdate = 7,
  imgFilter = 8,
  imgIncl = 9,
  imgInclAll = 10,
  imgExcl = 11,
  imgExclAll = 12
};

// Data of a type row.
enum : int { roleIndex = Qt::UserRole, roleFiles, roleBytes };

// Sort state of a view (its property "SortState"): the column in bits 0 to
// 3, descending in bit 4.
constexpr int SortDescending = 0x10;

// Rows sort by the column the view sorts by: the type ignoring case, the
// count, the size.
class TTypeItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Counts and sizes compare as numbers from column 0's data, because as text "10" would come
  // before "9" and a formatted size has no usable order. An item that is in no view yet compares
  // by type.
  bool operator<(const QTreeWidgetItem &Other) const override {
    switch (treeWidget() ? treeWidget()->sortColumn() : 0) {
      case 1: return data(0, roleFiles).toLongLong() < Other.data(0, roleFiles).toLongLong();
      case 2: return data(0, roleBytes).toLongLong() < Other.data(0, roleBytes).toLongLong();
      default: return QString::compare(text(0), Other.text(0), Qt::CaseInsensitive) < 0;
    }
  }
};

// Builds one of the two lists. Qt's automatic sorting is not switched on, so rows keep their
// insertion order until SortView runs; the header only shows the arrow and reports clicks.
// SortState 0 means column 0, ascending.
QTreeWidget *TypeListView(const QString &Hint, const char *Name) {
  auto *v = new QTreeWidget;
  v->setObjectName(QLatin1String(Name));
  v->setToolTip(Hint);
  v->setRootIsDecorated(false);
  v->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->setHeaderLabels({_("Type"), _("Files"), _("Size")});
  v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view is the delegate's parent and deletes it. Only the size column gets the gauge.
  v->setItemDelegateForColumn(2, new TTypeSizeDelegate(v));
  v->header()->setSectionsClickable(true);
  v->header()->setSortIndicatorShown(true);
  v->setProperty("SortState", 0);
  return v;
}

// The shown type text: a file without extension is "<none>".
QString TypeText(const QString &Type) {
  return Type == QLatin1String(NoExtType) ? _("<none>") : Type;
}

// Round to the nearest whole number, halves to the even one.
int RoundEven(double V) { return int(std::nearbyint(V)); }

}  // namespace

// Up to 1 MiB the yellow bar grows upwards from row 13: 51200 bytes give 2.5, rounded to 2, so
// BarTop is 11, and 1 MiB gives 5 + 5 = 10, so BarTop is 3. Above 1 MiB the top stays at 3 and the
// bottom edge rises instead: 5 MiB give BarBottom 11, and from 100 MiB on it is 3, which leaves no
// bar and a plain red box. Each half of the scale has five steps, the upper half being ten times
// coarser.
TTypeGauge TypeSizeGauge(qint64 SizeCount) {
  TTypeGauge g;
  if (SizeCount <= 1048576) {
    // Up to 1024 bytes the defaults stay, so the box is empty. Sizes up to 10240 bytes round to 0
    // and look the same.
    if (SizeCount > 1024) {
      const int v = SizeCount <= 102400 ? RoundEven(double(SizeCount) / 20480)
                                        : RoundEven(double(SizeCount) / 204800) + 5;
      g.BarTop = 13 - std::min(v, 10);
    }
  } else {
    g.Red = true;
    const int m = SizeCount <= 10485760 ? RoundEven(double(SizeCount) / 2097152)
                                        : RoundEven(double(SizeCount) / 20971520) + 5;
    g.BarTop = 3;
    // The limit of 10 keeps BarBottom from rising above BarTop for very large sizes.
    g.BarBottom = 13 - std::min(m, 10);
  }
  return g;
}

// Draws in three layers: the style's item background, the gauge, then the size text shifted right
// to make room for the gauge. The size in bytes comes from column 0 of the same row, since this
// column holds only the formatted text.
void TTypeSizeDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option,
                              const QModelIndex &Index) const {
  QStyleOptionViewItem opt(Option);
  initStyleOption(&opt, Index);
  // The text has to be kept before it is cleared, as it is drawn by hand at the end.
  const QString text = opt.text;
  opt.text.clear();
  // The background and selection as the style draws them, without the text
  // (the base class's paint would fill the text in again and draw it a
  // second time under the gauge).
  const QWidget *widget = opt.widget;
  QStyle *style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);
  const qint64 bytes = Index.siblingAtColumn(0).data(roleBytes).toLongLong();
  const TTypeGauge gauge = TypeSizeGauge(bytes);
  const int x = opt.rect.left() + 5;
  const int top = opt.rect.top() + 1;
  // The view uses the same painter for the other cells, so pen and brush must be put back by the
  // restore at the end.
  Painter->save();
  Painter->setPen(Qt::black);
  Painter->setBrush(gauge.Red ? QColor(Qt::red) : QColor(0, 255, 0));
  Painter->drawRect(QRect(QPoint(x + 2, top + 2), QPoint(x + 8, top + 14)));
  if (gauge.BarBottom > gauge.BarTop) {
    Painter->fillRect(
        QRect(QPoint(x + 3, top + gauge.BarTop), QPoint(x + 7, top + gauge.BarBottom)), Qt::yellow);
  }
  // A selected row needs the highlight's text color to stay readable on the selection background.
  Painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                       : QPalette::Text));
  const QRect textRect(x + 12, opt.rect.top(), opt.rect.right() - x - 12, opt.rect.height());
  Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
  Painter->restore();
}

// Lays out three columns: the include list, the buttons and the exclude list, each list with its
// radio button above and its sum label below. Widgets made without a parent become children of the
// page when their layout joins the grid, so the page deletes them.
TTypesPage::TTypesPage(TBackupForm *Form, TSvgIconList *Images) : FForm(Form) {
  setObjectName(QStringLiteral("tsTypes"));
  auto *grid = new QGridLayout(this);
  lvInclude = TypeListView(_("Back up only these file types"), "lvInclude");
  lvExclude = TypeListView(_("Never back up these file types"), "lvExclude");
  IncludeSumme = new QLabel;
  IncludeSumme->setObjectName(QStringLiteral("IncludeSumme"));
  ExcludeSumme = new QLabel;
  ExcludeSumme->setObjectName(QStringLiteral("ExcludeSumme"));
  IncludeRB = new QRadioButton(_("Only these"));
  IncludeRB->setObjectName(QStringLiteral("IncludeRB"));
  IncludeRB->setToolTip(_("Back up only file types shown in window on left"));
  ExcludeRB = new QRadioButton(_("All except"));
  ExcludeRB->setObjectName(QStringLiteral("ExcludeRB"));
  ExcludeRB->setToolTip(_("Back up all except file types shown on right"));
  ExcludeRB->setChecked(true);
  AnBtn = PageButton(Images, imgIncl, _("Include selected file types"), "AnBtn");
  AlleAnBtn = PageButton(Images, imgInclAll, _("Include all file types"), "AlleAnBtn");
  AusBtn = PageButton(Images, imgExcl, _("Exclude selected file types"), "AusBtn");
  AlleAusBtn = PageButton(Images, imgExclAll, _("Exclude all file types"), "AlleAusBtn");
  ExtFilterBtn =
      PageButton(Images, imgFilter, _("Apply a filter for file type selection"), "ExtFilterBtn");
  btnTypesUpdate = PageButton(Images, imgUpdate, _("Update view"), "btnTypesUpdate");
  grid->addWidget(IncludeRB, 0, 0);
  grid->addWidget(ExcludeRB, 0, 2);
  grid->addWidget(lvInclude, 1, 0);
  auto *moves = new QVBoxLayout;
  for (IconSpeedButton *b : {AusBtn, AlleAusBtn, AnBtn, AlleAnBtn, ExtFilterBtn, btnTypesUpdate})
    moves->addWidget(b);
  moves->addStretch(1);
  grid->addLayout(moves, 1, 1);
  grid->addWidget(lvExclude, 1, 2);
  grid->addWidget(IncludeSumme, 2, 0);
  grid->addWidget(ExcludeSumme, 2, 2);

  connect(AnBtn, &IconSpeedButton::clicked, this, [this] { AnBtnClick(); });
  connect(AusBtn, &IconSpeedButton::clicked, this, [this] { AusBtnClick(); });
  connect(AlleAnBtn, &IconSpeedButton::clicked, this, [this] { AlleAnBtnClick(); });
  connect(AlleAusBtn, &IconSpeedButton::clicked, this, [this] { AlleAusBtnClick(); });
  connect(ExtFilterBtn, &IconSpeedButton::clicked, this, [this] { ExtFilterBtnClick(); });
  // Both radio buttons share one handler, which reads the state of IncludeRB. The signal is
  // clicked, not toggled, so setChecked in ShowTypeMode does not write back to the entry.
  connect(IncludeRB, &QRadioButton::clicked, this, [this] { IncludeRBClick(); });
  connect(ExcludeRB, &QRadioButton::clicked, this, [this] { IncludeRBClick(); });
  // A double-click moves the selected rows to the other list, just like the button for that
  // direction.
  connect(lvExclude, &QTreeWidget::itemDoubleClicked, this, [this] { AnBtnClick(); });
  connect(lvInclude, &QTreeWidget::itemDoubleClicked, this, [this] { AusBtnClick(); });
  for (QTreeWidget *v : {lvInclude, lvExclude})
    connect(v->header(), &QHeaderView::sectionClicked, this,
            [this, v](int Column) { lvColumnClick(v, Column); });
}

// May be null, so each handler that uses the entry tests it first, together with the selected row.
TExtensionList *TTypesPage::Entry() const { return FForm->Dirs->ShownEntry(); }

// ---- Filling ------------------------------------------------------------------------------

void TTypesPage::ShowTypeMode(const TExtensionList &Entry) {
  // A type filter decides instead of the lists.
  const bool filter = Entry.EFilter.Mode() != fmOff;
  // ExtFilterBtn is left out on purpose: it must stay usable while a filter is set, or the user
  // could not change the filter again.
  for (QWidget *w :
       std::initializer_list<QWidget *>{IncludeRB, ExcludeRB, AlleAnBtn, AnBtn, AlleAusBtn, AusBtn})
    w->setEnabled(!filter);
  FForm->Tools->SetUseFilterEnabled(!filter);
  if (filter)
    IncludeRB->setChecked(Entry.EFilter.Mode() == fmInclude);
  else
    IncludeRB->setChecked(Entry.InclMode == buInclude);
  ExcludeRB->setChecked(!IncludeRB->isChecked());
}

// Replaces all rows without sorting them; SelectTypeRow does that afterwards. Painting is off
// meanwhile, so the view does not redraw for each row.
void TTypesPage::FillTypeList(QTreeWidget *View, const TTypeList &Types) {
  View->setUpdatesEnabled(false);
  View->clear();
  for (const TTypeList::Row &row : Types) {
    // Passing the view to the constructor appends the row and makes the view its owner; the next
    // clear deletes it.
    auto *item = new TTypeItem(View);
    item->setText(0, TypeText(row.Type));
    item->setText(1, QString::number(row.Data.FileCount));
    item->setText(2, FormatSize(row.Data.SizeCount));
    item->setData(0, roleIndex, row.Data.Index);
    item->setData(0, roleFiles, row.Data.FileCount);
    item->setData(0, roleBytes, row.Data.SizeCount);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  View->setUpdatesEnabled(true);
}

void TTypesPage::FillTypeLists(const TExtensionList &Entry) {
  FillTypeList(lvInclude, Entry.Include);
  FillTypeList(lvExclude, Entry.Exclude);
  SelectTypeRow(lvInclude, FForm->IncludeItem);
  SelectTypeRow(lvExclude, FForm->ExcludeItem);
}

// Rows and header arrow are both set from SortState, so they cannot disagree.
void TTypesPage::SortView(QTreeWidget *View) {
  const int state = View->property("SortState").toInt();
  const int column = state & 0xF;
  const Qt::SortOrder order = state & SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
  View->sortItems(column, order);
  View->header()->setSortIndicator(column, order);
}

// Sorting comes first because a negative Remembered counts rows in the shown order. For example,
// -1 selects row 0 and -4 selects row 3, or row 1 if only two rows are left. If no row has the
// wanted Index, nothing stays selected.
void TTypesPage::SelectTypeRow(QTreeWidget *View, int Remembered) {
  SortView(View);
  View->clearSelection();
  const int count = View->topLevelItemCount();
  if (count == 0) return;
  QTreeWidgetItem *item = nullptr;
  if (Remembered >= 0) {
    for (int i = 0; i < count && !item; ++i)
      if (View->topLevelItem(i)->data(0, roleIndex).toInt() == Remembered)
        item = View->topLevelItem(i);
  } else {
    item = View->topLevelItem(std::min(-Remembered - 1, count - 1));
  }
  if (!item) return;
  View->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  View->scrollToItem(item);
}

// From state 0, a click on column 2 gives 0x12 (size, descending), and a second click flips bit 4
// to give 0x02. A click on column 0 then returns to 0.
void TTypesPage::lvColumnClick(QTreeWidget *View, int Column) {
  const int state = View->property("SortState").toInt();
  int next;
  if ((state & 0xF) == Column)
    next = state ^ SortDescending;
  else
    // The type starts A to Z, counts and sizes the largest first.
    next = Column | (Column == 0 ? 0 : SortDescending);
  View->setProperty("SortState", next);
  SortView(View);
}

// ---- Moves --------------------------------------------------------------------------------

void TTypesPage::EntryChanged() {
  const int row = FForm->Dirs->SelectedRow();
  FForm->Dirs->UpdateRow(row);
  FForm->Dirs->ShowDirEntry(row, true, !FForm->NoAutoUpdate, false, true);
  FForm->SetChanged();
}

// Moves the selected rows of one list to the other and stores what each list should select
// afterwards. The button's state is tested because double-clicks arrive here too, and the lists
// stay enabled while a type filter has disabled the buttons.
void TTypesPage::MoveSelected(bool ToInclude) {
  TExtensionList *entry = Entry();
  QTreeWidget *from = ToInclude ? lvExclude : lvInclude;
  if (!entry || FForm->Dirs->SelectedRow() < 0 || !(ToInclude ? AnBtn : AusBtn)->isEnabled())
    return;
  QList<qint32> indexes;
  int first = -1, last = -1;
  for (int i = 0; i < from->topLevelItemCount(); ++i) {
    if (!from->topLevelItem(i)->isSelected()) continue;
    // The stored Index identifies a type whatever the sort order, which a row position would not.
    indexes << from->topLevelItem(i)->data(0, roleIndex).toInt();
    if (first < 0) first = i;
    last = i;
  }
  if (indexes.isEmpty()) return;
  const int moved = int(MoveTypes(*entry, indexes, ToInclude));
  if (ToInclude) {
    FForm->IncludeItem = moved;
    // The source list continues where the first moved row was. If rows 2 and 4 leave, this stores
    // -3, which SelectTypeRow turns back into row 2, now held by the former row 3.
    FForm->ExcludeItem = -first - 1;
  } else {
    FForm->ExcludeItem = moved;
    FForm->IncludeItem = -last - 1;
  }
  EntryChanged();
}

void TTypesPage::AnBtnClick() { MoveSelected(true); }

void TTypesPage::AusBtnClick() { MoveSelected(false); }

void TTypesPage::MoveAll(bool ToInclude) {
  TExtensionList *entry = Entry();
  if (!entry || FForm->Dirs->SelectedRow() < 0) return;
  MoveAllTypes(*entry, ToInclude);
  // -1 stands for the first row in both lists; an empty list selects nothing.
  FForm->IncludeItem = -1;
  FForm->ExcludeItem = -1;
  EntryChanged();
}

void TTypesPage::AlleAnBtnClick() { MoveAll(true); }

void TTypesPage::AlleAusBtnClick() { MoveAll(false); }

// Does nothing while the form is busy updating, so the entry's mode is not overwritten then.
void TTypesPage::IncludeRBClick() {
  TExtensionList *entry = Entry();
  if (FForm->UpdateBusy) return;
  const int row = FForm->Dirs->SelectedRow();
  if (entry && row >= 0) {
    entry->InclMode = IncludeRB->isChecked() ? buInclude : buExclude;
    FForm->Dirs->UpdateRow(row);
  }
  FForm->SetChanged();
}

void TTypesPage::ExtFilterBtnClick() {
  TExtensionList *entry = Entry();
  const int row = FForm->Dirs->SelectedRow();
  if (!entry || row < 0) return;
  // The dialog edits this local filter, and the entry takes it over only if EditFilterAt returns
  // true.
  TTextFilter filter = entry->EFilter;
  if (EditFilterAt(BottomLeftPos(ExtFilterBtn), _("Filter for file extensions"), _("Backup files"),
                   true, false, filter)) {
    entry->EFilter.Assign(filter);
    FForm->Dirs->ShowCurrentEntry(true, true, false);
    FForm->SetChanged();
  }
  FForm->Dirs->UpdateRow(row);
}
