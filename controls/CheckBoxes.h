#pragma once

#include "StyleUtils.h"

#include <QComboBox>
#include <QGroupBox>
#include <QString>

#include <bitset>

// Two controls with check boxes: a drop-down list whose items can be checked
// (schedules of weekdays, weeks and days of a month) and a group box whose
// caption is a check box that enables or disables its contents.

// A set of item indexes 0 to 255.
using TSelected = std::bitset<256>;

// A drop-down box whose list items carry check boxes. An item text may hold
// a long and a short form, "Monday|Mo": the list and the hint show the long
// form, the closed box the short forms of the checked items joined by ",",
// or Caption when that is set. Clicking an item in the open list or pressing
// the space bar toggles it, and the list stays open for further clicks.
// The check state of item i is its item data (Qt::UserRole): 1 checked, 0 not.
class TCheckComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TCheckComboBox(QWidget *parent = nullptr);

  // Hooks the drop-down list again (after the list view was replaced).
  void Init();

  // Appends an item; the result is its index.
  int AddChecked(const QString &Text, bool Checked);
  // Ignored for an index outside the items; raises OnCheckClick.
  void SetChecked(int Index, bool Checked);
  bool IsChecked(int Index) const;
  // Sets every item; no OnCheckClick.
  void CheckAll(bool Checked);
  QString GetLongString(int Index) const;
  QString GetShortString(int Index) const;

  // The number of checked items (the summary is brought up to date first,
  // so the default item is checked when none was).
  int CheckedCount();
  // Bit i for every checked item i among the first 32 items.
  quint32 Selected() const;
  void SetSelected(quint32 Value);
  // The checked item indexes among the first 256 items.
  TSelected SelectedIndexes() const;
  void SetSelectedIndexes(const TSelected &Value);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString &Value);
  QString HintPrefix() const { return FHintPrefix; }
  void SetHintPrefix(const QString &Value);
  // Item checked automatically when none is checked (-1: none).
  int DefaultIndex() const { return FDefaultIndex; }
  void SetDefaultIndex(int Value);
  TColor ColorFocus() const { return FColorFocus; }
  void SetColorFocus(TColor Value);
  TColor ColorNotFocus() const { return FColorNotFocus; }
  void SetColorNotFocus(TColor Value);
  // With ShowHint the tool tip lists the long forms of the checked items.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);

  // The text of the closed box: Caption, or the summary of the checked items.
  QString DisplayText();

  void hidePopup() override;

 signals:
  // An item's check state was set through SetChecked (or a click in the list).
  void OnCheckClick();

 protected:
  void paintEvent(QPaintEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void Changed();
  void Recalc();
  void Toggle(int Index);

  TColor FColorFocus;
  TColor FColorNotFocus;
  int FDefaultIndex = -1;
  int FCheckedCount = 0;
  QString FCaption;
  QString FHintPrefix;
  QString FSummary;
  bool FRecalc = true;
  bool FShowHint = true;
  QObject *FHookedView = nullptr;
};

// A group box whose caption is a check box: unchecking it disables every
// control inside the box, checking it enables them again; the check box
// itself stays enabled. Starts unchecked.
class TCheckGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit TCheckGroupBox(QWidget *parent = nullptr);
  TCheckGroupBox(const QString &Caption, QWidget *parent = nullptr);

  QString Caption() const { return title(); }
  void SetCaption(const QString &Value);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool Value);
  // Gives every control inside the box the check box's state.
  void Invalidate();

 signals:
  // The user clicked the check box (after the contents followed it).
  void OnCheckClick();

 private:
  void init();
};
