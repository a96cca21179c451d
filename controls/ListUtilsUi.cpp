/*
 * Moves history lists between combo boxes and their stored form and fits each combo box to what it
 * then holds. Loading and adding both read the items into a string list, let the ListUtils
 * functions change it, write it back without signals and then choose the style from the item
 * count. The style is kept on the combo box itself, as dynamic properties and a child event
 * filter, so no separate table of combo boxes is needed.
 */
#include "ListUtilsUi.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVariant>

#include "ListUtils.h"

namespace {

// Holds the style's ordinal, because editability alone cannot tell csSimple from csDropDown.
const char kStyleProperty[] = "cvComboBoxStyle";
const char kSheetProperty[] = "cvPlainStyleSheet";
const char kFilterName[] = "cvSimpleComboFilter";
const QString kNoArrowSheet = QStringLiteral(
    "QComboBox::drop-down { width: 0px; border: none; } QComboBox::down-arrow { image: none; }");

// Keeps the popup of a csSimple combo box closed. Clicks into the edit field
// go to the line edit; what reaches the combo box itself is the arrow area.
class SimpleComboFilter : public QObject {
 public:
  // The parent owns the filter, and the object name is how SetComboBoxStyle finds it again.
  explicit SimpleComboFilter(QObject *parent) : QObject(parent) {
    setObjectName(QLatin1String(kFilterName));
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: return true;
      case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        // F4, Alt+Down and Alt+Up are the keys that open the popup; any other key goes on to the
        // combo box.
        if (key->key() == Qt::Key_F4 ||
            (alt && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)))
          return true;
        break;
      }
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Only a negative count is replaced; 0 is passed on as it is.
int DropDownCount(const QComboBox *Combo, int MaxCount) {
  return MaxCount < 0 ? Combo->maxVisibleItems() : MaxCount;
}

QStringList Items(const QComboBox *Combo) {
  QStringList items;
  for (int i = 0; i < Combo->count(); ++i) items += Combo->itemText(i);
  return items;
}

// Replaces the items (when they changed) and selects the first one, without
// the change signals that a user's choice sends.
void SetItemsSelectFirst(QComboBox *Combo, const QStringList &List) {
  const QSignalBlocker block(Combo);
  // Equal lists leave the items in place, along with any data attached to them.
  if (Items(Combo) != List) {
    Combo->clear();
    Combo->addItems(List);
  }
  if (Combo->count() > 0) {
    Combo->setCurrentIndex(0);
    if (Combo->isEditable()) Combo->setEditText(Combo->itemText(0));
  }
}

void SetDropDownOrSimple(QComboBox *Combo) {
  SetComboBoxStyle(Combo,
                   Combo->count() > 1 ? TComboBoxStyle::csDropDown : TComboBoxStyle::csSimple);
}

}  // namespace

void SetComboBoxStyle(QComboBox *Combo, TComboBoxStyle Style) {
  const bool simple = Style == TComboBoxStyle::csSimple;
  QObject *filter =
      Combo->findChild<QObject *>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly);
  // The filter's presence marks that csSimple is on, so a repeated call neither appends the arrow
  // rules twice nor overwrites the saved style sheet.
  if (simple && !filter) {
    Combo->hidePopup();
    Combo->installEventFilter(new SimpleComboFilter(Combo));
    Combo->setProperty(kSheetProperty, Combo->styleSheet());
    Combo->setStyleSheet(Combo->styleSheet() + QLatin1Char('\n') + kNoArrowSheet);
  } else if (!simple && filter) {
    Combo->removeEventFilter(filter);
    delete filter;
    // Brings back the sheet saved on entering csSimple; a sheet set in between is replaced.
    Combo->setStyleSheet(Combo->property(kSheetProperty).toString());
    Combo->setProperty(kSheetProperty, QVariant());
  }
  Combo->setEditable(Style != TComboBoxStyle::csDropDownList);
  Combo->setProperty(kStyleProperty, int(Style));
}

TComboBoxStyle ComboBoxStyle(const QComboBox *Combo) {
  if (!Combo->isEditable()) return TComboBoxStyle::csDropDownList;
  // Without the property toInt gives 0, the ordinal of csDropDown, so an editable combo box never
  // styled here counts as that.
  return Combo->property(kStyleProperty).toInt() == int(TComboBoxStyle::csSimple)
             ? TComboBoxStyle::csSimple
             : TComboBoxStyle::csDropDown;
}

void LoadHistoryCombo(const QString &FileName, const QString &Section, QComboBox *Combo,
                      int MaxCount, bool Unmask) {
  QStringList list = Items(Combo);
  LoadHistoryList(FileName, Section, QString(), list, DropDownCount(Combo, MaxCount), Unmask);
  SetItemsSelectFirst(Combo, list);
  // Has to follow the item update, since it reads the new count: 2 items give csDropDown, 0 or 1
  // give csSimple.
  SetDropDownOrSimple(Combo);
}

void SaveHistoryCombo(const QString &FileName, const QString &Section, bool Erase, QComboBox *Combo,
                      int MaxCount, bool Mask) {
  SaveHistoryList(FileName, Section, QString(), Erase, Items(Combo), DropDownCount(Combo, MaxCount),
                  Mask);
}

void AddToHistoryCombo(QComboBox *Combo, const QString &S) {
  QStringList list = Items(Combo);
  AddToHistory(list, S, Combo->maxVisibleItems());
  SetItemsSelectFirst(Combo, list);
  if (ComboBoxStyle(Combo) != TComboBoxStyle::csDropDownList) SetDropDownOrSimple(Combo);
}

QString SelectedItemText(const QListWidget *ListBox) {
  // In a multi-selection list the current item may be unselected; then the topmost selected row
  // counts.
  if (const QListWidgetItem *current = ListBox->currentItem(); current && current->isSelected())
    return current->text();
  for (int row = 0; row < ListBox->count(); ++row)
    if (ListBox->item(row)->isSelected()) return ListBox->item(row)->text();
  return QString();
}
