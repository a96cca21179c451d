/*
 * Provides a combo box whose list items can be checked one by one, and a group box whose check
 * mark enables its children. The combo box keeps each check state in the item's data; its setters
 * change that data and call Changed, which marks the summary as stale. Recalc then rebuilds count,
 * summary text and tool tip when a paint or a query next needs them, and may check the default
 * item again. While the list is open, an event filter on it turns clicks and the space bar into
 * toggles.
 */
#include "CheckBoxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// The class library's sky blue ($F0CAA6).
constexpr TColor clSkyBlue = 0xF0CAA6;
// Holds 1 for a checked item; any other value, or none, counts as unchecked. This is also the role
// in which QComboBox keeps an item's user data by default, so items of this box can't carry user
// data there as well.
constexpr int kCheckRole = Qt::UserRole;

int checkWidth(const QWidget *w) {
  return w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
}

// Draws a list item as a check box followed by the item's long form.
class TCheckItemDelegate : public QStyledItemDelegate {
 public:
  explicit TCheckItemDelegate(TCheckComboBox *Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}

  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const QWidget *w = option.widget ? option.widget : FCombo;
    const bool enabled = option.state & QStyle::State_Enabled;
    const QPalette &pal = option.palette;
    QColor back = pal.color(QPalette::Base);
    QColor text = enabled ? pal.color(QPalette::Text) : pal.color(QPalette::Dark);
    if (IsStyled()) {
      back = GetStyledColor(TStyleColor::scButtonNormal, back);
      text = GetStyledFontColor(
          enabled ? TStyleFont::sfButtonTextNormal : TStyleFont::sfButtonTextDisabled, text);
    }
    p->save();
    p->fillRect(option.rect, back);
    const int cw = checkWidth(w);
    QStyleOptionButton box;
    box.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) |
                (index.data(kCheckRole).toInt() == 1 ? QStyle::State_On : QStyle::State_Off);
    const int ch = w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
    box.rect =
        QRect(option.rect.left() + 2, option.rect.top() + (option.rect.height() - ch) / 2, cw, ch);
    box.palette = pal;
    w->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);
    QRect tr = option.rect;
    // The text starts at the right edge of the check box; the blank put before it makes the gap.
    // sizeHint measures the same blank and must stay in step with this layout.
    tr.setLeft(option.rect.left() + cw + 2);
    p->setPen(text);
    p->setFont(FCombo->font());
    p->setClipRect(tr);
    p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QLatin1Char(' ') + FCombo->GetLongString(index.row()));
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect fr;
      fr.rect = option.rect;
      fr.palette = pal;
      fr.state = QStyle::State_None;
      w->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, p, w);
    }
    p->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QFontMetrics fm(FCombo->font());
    const int cw = checkWidth(FCombo);
    const int h = qMax(fm.height(), cw) + 4;
    return QSize(
        cw + 4 + fm.horizontalAdvance(QLatin1Char(' ') + FCombo->GetLongString(index.row())),
        qMax(h, QStyledItemDelegate::sizeHint(option, index).height()));
  }

 private:
  TCheckComboBox *FCombo;
};

}  // namespace

// --- TCheckComboBox ----------------------------------------------------------

TCheckComboBox::TCheckComboBox(QWidget *parent)
    : QComboBox(parent), FColorFocus(clSkyBlue), FColorNotFocus(clInfoBk) {
  setItemDelegate(new TCheckItemDelegate(this));
  Init();
}

void TCheckComboBox::Init() {
  // The drop-down container filters the list's events to close it on a
  // click; a filter installed later runs first, so it can keep it open.
  QAbstractItemView *v = view();
  // Safe to repeat: with the same view nothing happens, with a new one the filters move over from
  // the old view and its viewport. Both need the filter, since keys arrive at the view and mouse
  // events at its viewport.
  if (FHookedView == v) return;
  if (FHookedView) {
    FHookedView->removeEventFilter(this);
    if (auto *old = qobject_cast<QAbstractItemView *>(FHookedView))
      old->viewport()->removeEventFilter(this);
  }
  v->installEventFilter(this);
  v->viewport()->installEventFilter(this);
  FHookedView = v;
}

int TCheckComboBox::AddChecked(const QString &Text, bool Checked) {
  addItem(Text);
  const int i = count() - 1;
  setItemData(i, Checked ? 1 : 0, kCheckRole);
  Changed();
  return i;
}

// Emits OnCheckClick for calls from code too, even if the state stays the same. CheckAll and the
// setters that take a whole selection don't emit it.
void TCheckComboBox::SetChecked(int Index, bool Checked) {
  if (Index < 0 || Index >= count()) return;
  setItemData(Index, Checked ? 1 : 0, kCheckRole);
  Changed();
  emit OnCheckClick();
}

bool TCheckComboBox::IsChecked(int Index) const {
  return Index >= 0 && Index < count() && itemData(Index, kCheckRole).toInt() == 1;
}

void TCheckComboBox::CheckAll(bool Checked) {
  for (int i = 0; i < count(); ++i) setItemData(i, Checked ? 1 : 0, kCheckRole);
  Changed();
}

// An item's text may hold two forms, split at the first bar: "Monday|Mo" is "Monday" in the list
// and tool tip and "Mo" in the summary. Without a bar, both forms are the whole text.
QString TCheckComboBox::GetLongString(int Index) const {
  const QString s = itemText(Index);
  const qsizetype bar = s.indexOf(QLatin1Char('|'));
  return bar < 0 ? s : s.left(bar);
}

QString TCheckComboBox::GetShortString(int Index) const {
  const QString s = itemText(Index);
  const qsizetype bar = s.indexOf(QLatin1Char('|'));
  return bar < 0 ? s : s.mid(bar + 1);
}

// May change the items: a pending Recalc can check the default item before the count is returned.
int TCheckComboBox::CheckedCount() {
  if (FRecalc) Recalc();
  return FCheckedCount;
}

// Bit i stands for item i, so items 0 and 3 checked give 1 + 8 = 9. Items from 32 on don't appear
// in the mask, and SetSelected leaves them as they are.
quint32 TCheckComboBox::Selected() const {
  quint32 v = 0;
  for (int i = 0; i < qMin(count(), 32); ++i)
    if (IsChecked(i)) v |= quint32(1) << i;
  return v;
}

void TCheckComboBox::SetSelected(quint32 Value) {
  for (int i = 0; i < qMin(count(), 32); ++i) setItemData(i, (Value >> i) & 1 ? 1 : 0, kCheckRole);
  // Counting here lets the next Recalc see the new state: after SetSelected(0) it checks the
  // default item at once. CheckAll(false) keeps the old count, so the first Recalc after it still
  // gives an empty summary.
  FCheckedCount = 0;
  for (int i = 0; i < count(); ++i)
    if (IsChecked(i)) ++FCheckedCount;
  Changed();
}

TSelected TCheckComboBox::SelectedIndexes() const {
  TSelected s;
  for (int i = 0; i < qMin(count(), 256); ++i)
    if (IsChecked(i)) s.set(size_t(i));
  return s;
}

void TCheckComboBox::SetSelectedIndexes(const TSelected &Value) {
  if (Value == SelectedIndexes()) return;
  for (int i = 0; i < qMin(count(), 256); ++i)
    setItemData(i, Value.test(size_t(i)) ? 1 : 0, kCheckRole);
  Changed();
}

void TCheckComboBox::SetCaption(const QString &Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}

void TCheckComboBox::SetHintPrefix(const QString &Value) {
  if (Value == FHintPrefix) return;
  FHintPrefix = Value;
  Changed();
}

// The old default loses its check, and the zero count makes the next Recalc check the new one even
// beside other checked items. With items 1 and 4 checked, a change of default from 1 to 2 ends
// with 2 and 4 checked.
void TCheckComboBox::SetDefaultIndex(int Value) {
  if (Value == FDefaultIndex) return;
  if (FDefaultIndex >= 0 && FDefaultIndex < count()) setItemData(FDefaultIndex, 0, kCheckRole);
  FDefaultIndex = Value;
  FCheckedCount = 0;
  Changed();
}

void TCheckComboBox::SetColorFocus(TColor Value) {
  FColorFocus = Value;
  update();
}

void TCheckComboBox::SetColorNotFocus(TColor Value) {
  FColorNotFocus = Value;
  update();
}

void TCheckComboBox::SetShowHint(bool Value) {
  if (Value == FShowHint) return;
  FShowHint = Value;
  // Recalc leaves the tool tip alone while FShowHint is off, so the old text has to be cleared
  // here.
  if (!Value) setToolTip(QString());
  Changed();
}

QString TCheckComboBox::DisplayText() {
  if (FRecalc) Recalc();
  return FCaption.isEmpty() ? FSummary : FCaption;
}

// Every change of items or texts ends here. The work is put off, so a series of changes costs one
// Recalc; an open list is repainted as well, because its check boxes show the same data.
void TCheckComboBox::Changed() {
  FRecalc = true;
  update();
  if (QAbstractItemView *v = view(); v && v->isVisible()) v->viewport()->update();
}

void TCheckComboBox::Recalc() {
  // The count of the previous recalculation decides: a box whose items were
  // all unchecked gets its default item back at the next recalculation.
  if (FCheckedCount == 0 && FDefaultIndex >= 0 && FDefaultIndex < count())
    setItemData(FDefaultIndex, 1, kCheckRole);
  FCheckedCount = 0;
  QStringList shortForms, longForms;
  for (int i = 0; i < count(); ++i)
    if (IsChecked(i)) {
      ++FCheckedCount;
      shortForms << GetShortString(i);
      longForms << GetLongString(i);
    }
  FSummary = shortForms.join(QLatin1Char(','));
  if (FShowHint) setToolTip(FHintPrefix + longForms.join(QLatin1Char(',')));
  FRecalc = false;
}

void TCheckComboBox::Toggle(int Index) { SetChecked(Index, !IsChecked(Index)); }

void TCheckComboBox::hidePopup() {
  bool any = false;
  // Asks the items themselves, as FCheckedCount may date from before the latest toggles.
  for (int i = 0; i < count() && !any; ++i) any = IsChecked(i);
  if (!any) {
    // Nothing left checked: the default item comes back.
    FCheckedCount = 0;
    // Recalc runs now rather than at the next paint, because IsChecked and Selected read the items
    // without it and would report an empty selection after the list has closed. OnCheckClick is
    // not emitted for this.
    Changed();
    Recalc();
  }
  QComboBox::hidePopup();
}

bool TCheckComboBox::eventFilter(QObject *o, QEvent *e) {
  QAbstractItemView *v = view();
  if (v && o == v && e->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(e);
    if (k->key() == Qt::Key_Space) {
      const QModelIndex cur = v->currentIndex();
      if (cur.isValid()) Toggle(cur.row());
      // Space is consumed even without a current item, so neither the list nor the drop-down
      // container acts on it.
      return true;
    }
  } else if (v && o == v->viewport()) {
    if (e->type() == QEvent::MouseButtonPress) {
      auto *m = static_cast<QMouseEvent *>(e);
      if (m->button() == Qt::LeftButton) {
        const QModelIndex idx = v->indexAt(m->position().toPoint());
        // The press is passed on after the toggle, so the list still handles it in its usual way.
        if (idx.isValid() && v->visualRect(idx).contains(m->position().toPoint()))
          Toggle(idx.row());
      }
    } else if (e->type() == QEvent::MouseButtonRelease) {
      // The list stays open, so that several items can be toggled in one go.
      if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) return true;
    }
  }
  return QComboBox::eventFilter(o, e);
}

void TCheckComboBox::paintEvent(QPaintEvent *) {
  if (FRecalc) Recalc();
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // The style draws just the frame and the arrow. Its text would be that of the current item,
  // whereas this box shows its caption or the summary of the checked items, painted below.
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect r =
      style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  QColor back, text;
  if (IsStyled()) {
    back = hasFocus() ? palette().color(QPalette::ToolTipBase)
                      : GetStyledColor(TStyleColor::scComboBox, palette().color(QPalette::Base));
    text = GetStyledFontColor(TStyleFont::sfListItemTextNormal, palette().color(QPalette::Text));
  } else {
    back = TColorToQColor(hasFocus() ? FColorFocus : FColorNotFocus);
    text = isEnabled() ? palette().color(QPalette::Text) : palette().color(QPalette::Dark);
  }
  p.fillRect(r, back);
  p.setPen(text);
  p.setClipRect(r);
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QLatin1Char(' ') + (FCaption.isEmpty() ? FSummary : FCaption));
  if (hasFocus()) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    fr.rect = r;
    p.drawPrimitive(QStyle::PE_FrameFocusRect, fr);
  }
}

// --- TCheckGroupBox ----------------------------------------------------------

TCheckGroupBox::TCheckGroupBox(QWidget *parent) : QGroupBox(parent) { init(); }

TCheckGroupBox::TCheckGroupBox(const QString &Caption, QWidget *parent)
    : QGroupBox(Caption, parent) {
  init();
}

void TCheckGroupBox::init() {
  setCheckable(true);
  // setCheckable switches the box on, and setChecked has no effect on a box that isn't checkable,
  // so the order of these two calls matters.
  setChecked(false);
  // The clicked signal comes from user action and not from setChecked, so SetChecked has to call
  // Invalidate itself and doesn't emit OnCheckClick.
  connect(this, &QGroupBox::clicked, this, [this](bool) {
    Invalidate();
    emit OnCheckClick();
  });
}

void TCheckGroupBox::SetCaption(const QString &Value) {
  if (Value != title()) setTitle(Value);
}

void TCheckGroupBox::SetChecked(bool Value) {
  setChecked(Value);
  Invalidate();
}

// Sets the direct children to the state of the box; deeper ones follow their parents. Checking the
// box also enables a child that was disabled separately. Child windows, such as dialogs, are left
// out.
void TCheckGroupBox::Invalidate() {
  const bool on = isChecked();
  for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!w->isWindow()) w->setEnabled(on);
  update();
}
