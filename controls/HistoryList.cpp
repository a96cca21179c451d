/*
 * Keeps recently used texts and shows them in up to two menus, a caller's string list and an
 * editable combo box. Adding or removing a text runs as a cycle: the generated menu items and
 * mirrored strings are taken away, the texts altered, and both built again. Counts taken when the
 * menu or list was attached mark where the generated part begins. A click is traced back to its
 * text by the number in the item's caption. The combo box owns a history and refills its drop-down
 * from it.
 */
#include "HistoryList.h"

#include "IniFileUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {
const QString kKeyPrefix = QStringLiteral("History");
const char *const kHistoryItem = "cvHistoryItem";
}  // namespace

// --- THistoryList

THistoryList::THistoryList(QObject *parent) : QObject(parent) {}

THistoryList::~THistoryList() {
  removeMenuItems();
  // The string list is a plain pointer, so it must outlive this object or be detached with
  // SetStrList(nullptr) first; the menus are QPointers and may go earlier.
  removeMirror();
}

int THistoryList::IndexOf(const QString &S) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems.at(i).compare(S, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void THistoryList::SetMaxLen(int Value) {
  if (Value < 1 || Value > 100) return;
  FMaxLen = Value;
  while (FItems.size() > FMaxLen) {
    FItems.removeLast();
    FObjects.removeLast();
  }
}

void THistoryList::SetMenu(QMenu *Menu) {
  if (FMenu) removeMenuItems();
  FMenu = Menu;
  // Actions present now belong to the owner and stay. Whatever follows them is taken for history
  // items and deleted at the next rebuild, so nothing else may be appended: a menu attached with 3
  // actions is cut back to 3.
  FMenuSizeBefore = Menu ? int(Menu->actions().size()) : 0;
  FSeparatorCount = 0;
  buildMenu();
}

void THistoryList::SetStrList(QStringList *List) {
  if (FList) removeMirror();
  FList = List;
  // Strings present now are kept; the caller must not change the list's length while it is
  // attached.
  FListSizeBefore = List ? int(List->size()) : 0;
  appendMirror();
}

void THistoryList::SetShowHotKeys(bool Value) {
  if (Value == FShowHotKeys) return;
  FShowHotKeys = Value;
  removeMenuItems();
  buildMenu();
}

void THistoryList::SetRadioMenu(bool Value) {
  if (Value == FRadioMenu) return;
  FRadioMenu = Value;
  removeMenuItems();
  buildMenu();
}

void THistoryList::addItem(const QString &S, const QVariant &AObject) {
  if (S.isEmpty()) return;
  // The search ignores case, so a known text moves to the front with its new spelling and object:
  // adding "A" to b, a gives A, b.
  const int i = IndexOf(S);
  // Must run before FItems changes, because it finds the checked entry by its position in the old
  // list.
  removeMenuItems();
  if (i >= 0) {
    FItems.removeAt(i);
    FObjects.removeAt(i);
  }
  FItems.insert(0, S);
  FObjects.insert(0, AObject);
  if (FItems.size() > FMaxLen) {
    FItems.removeLast();
    FObjects.removeLast();
  }
  buildMenu();
  removeMirror();
  appendMirror();
}

void THistoryList::AddString(const QString &S) { addItem(S, QVariant()); }
void THistoryList::AddStringObject(const QString &S, const QVariant &AObject) {
  addItem(S, AObject);
}

void THistoryList::RemString(const QString &S) {
  removeMenuItems();
  const int i = IndexOf(S);
  if (i >= 0) {
    FItems.removeAt(i);
    FObjects.removeAt(i);
  }
  buildMenu();
  removeMirror();
  appendMirror();
}

void THistoryList::ClearAll() {
  removeMenuItems();
  removeMirror();
  FItems.clear();
  FObjects.clear();
}

// The result only tells whether the text is in the history, and is true without a menu as well.
// With 4 actions of the owner and a separator, entry 2 is action 4 + 1 + 2 = 7.
bool THistoryList::SelectMenuItem(const QString &S) {
  const int i = IndexOf(S);
  if (i < 0) return false;
  if (FMenu) {
    const QList<QAction *> actions = FMenu->actions();
    const int index = FMenuSizeBefore + FSeparatorCount + i;
    if (index < actions.size()) {
      actions.at(index)->setCheckable(true);
      actions.at(index)->setChecked(true);
    }
  }
  return true;
}

// Appends the separator and one action per entry, then refills the second menu from the result.
// The second menu gets its items only here, so one that is set later stays as it is until the next
// rebuild.
void THistoryList::buildMenu() {
  if (!FMenu) return;
  const auto forward = [this](QAction *a) {
    if (OnAutoDrawItem || OnAutoMeasureItem)
      SetActionDrawEvents(a, OnAutoDrawItem, OnAutoMeasureItem);
  };
  if (FMenuSizeBefore > 0) {
    QAction *sep = FMenu->addSeparator();
    sep->setProperty(kHistoryItem, true);
    forward(sep);
    FSeparatorCount = 1;
  }
  // The radio items of one rebuild form one group (GroupIndex 99); it goes
  // with them when they are removed.
  QActionGroup *group = FRadioMenu ? FGroup = new QActionGroup(FMenu) : nullptr;
  for (int i = 0; i < FItems.size(); ++i) {
    // The number is hexadecimal, so entry 9 gets "A". HistoryMenuClick reads it back, so it must
    // stay the first word. The two-argument arg() fills both places in one pass, which leaves a
    // "%1" inside the text alone.
    QString caption =
        QStringLiteral("%1 %2").arg(QString::number(i + 1, 16).toUpper(), FItems.at(i));
    // A doubled '&' is shown as itself; a single one would mark a mnemonic.
    if (!FShowHotKeys) caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto *a = new QAction(caption, FMenu);
    a->setProperty(kHistoryItem, true);
    a->setEnabled(true);
    if (FRadioMenu) {
      a->setCheckable(true);
      a->setActionGroup(group);  // the items of one group (GroupIndex 99)
      // FCheckedItem was noted by removeMenuItems, so the check mark stays with its text even when
      // the position changes.
      a->setChecked(FItems.at(i) == FCheckedItem);
    }
    connect(a, &QAction::triggered, this, [this, a] { HistoryMenuClick(a); });
    forward(a);
    FMenu->addAction(a);
  }
  if (FMenu2) {
    FMenu2->clear();
    const QList<QAction *> actions = FMenu->actions();
    for (int i = FMenuSizeBefore; i < actions.size(); ++i) {
      QAction *src = actions.at(i);
      QAction *copy = src->isSeparator() ? FMenu2->addSeparator() : FMenu2->addAction(src->text());
      copy->setShortcut(src->shortcut());
      copy->setCheckable(src->isCheckable());
      copy->setChecked(src->isChecked());
      copy->setEnabled(src->isEnabled());
      copy->setVisible(src->isVisible());
      copy->setToolTip(src->toolTip());
      copy->setStatusTip(src->statusTip());
      copy->setWhatsThis(src->whatsThis());
      copy->setProperty(kHistoryItem, true);
      if (!src->isSeparator())
        connect(copy, &QAction::triggered, this, [this, copy] { HistoryMenuClick(copy); });
      forward(copy);
    }
  }
}

// Deletes from the end back to the owner's actions and notes the checked entry's text for
// buildMenu. FItems must still hold the entries the menu was built from.
void THistoryList::removeMenuItems() {
  FCheckedItem.clear();
  if (FMenu) {
    while (FMenu->actions().size() > FMenuSizeBefore) {
      const int index = int(FMenu->actions().size()) - 1;
      QAction *a = FMenu->actions().last();
      if (a->isChecked()) FCheckedItem = FItems.value(index - FMenuSizeBefore - FSeparatorCount);
      FMenu->removeAction(a);
      delete a;
    }
  }
  delete FGroup;
  if (FMenu2) FMenu2->clear();
}

void THistoryList::removeMirror() {
  if (!FList) return;
  while (FList->size() > FListSizeBefore) FList->removeLast();
}

void THistoryList::appendMirror() {
  if (FList) FList->append(FItems);
}

// Goes by the number in front, not by the text behind it, in which an '&' may be doubled: "A name"
// gives 10 and so FItems 9. A caption without a positive number is ignored, and a number past the
// end passes on an empty text.
void THistoryList::HistoryMenuClick(QAction *Sender) {
  // The copies in the second menu belong to no group, so a click on a checked one would otherwise
  // uncheck it.
  if (Sender->isCheckable()) Sender->setChecked(true);
  QString head = Sender->text().section(QLatin1Char(' '), 0, 0);
  const int amp = int(head.indexOf(QLatin1Char('&')));
  if (amp >= 0) head.remove(amp, 1);
  bool ok = false;
  const int n = head.toInt(&ok, 16);
  if (!ok || n <= 0) return;
  QObject *menu = FMenu ? static_cast<QObject *>(FMenu) : this;
  if (OnAutoItemClick) OnAutoItemClick(menu, FItems.value(n - 1));
}

void THistoryList::SaveToIni(TMemIniFile &IniFile, const QString &IniSection, bool Erase) {
  // Without erasing, keys numbered beyond the current count would stay from a longer history and
  // be loaded again.
  if (Erase) IniFile.EraseSection(IniSection);
  for (int i = 0; i < FItems.size(); ++i) {
    if (FItems.at(i) == QLatin1String(" ")) FItems[i] = QStringLiteral("?");
    IniFile.WriteString(IniSection, kKeyPrefix + QString::number(i), FItems.at(i));
  }
}

void THistoryList::SaveToIni(const QString &IniName, const QString &IniSection, bool Erase) {
  TMemIniFile ini(IniName);
  SaveToIni(ini, IniSection, Erase);
  ini.UpdateFile();
}

void THistoryList::LoadFromIni(const TMemIniFile &IniFile, const QString &IniSection) {
  // The menus and the mirror show the loaded entries, as after AddString.
  removeMenuItems();
  removeMirror();
  FItems.clear();
  FObjects.clear();
  // Missing or empty keys are skipped and the later ones close up: History0 and History2 alone
  // become entries 0 and 1. Keys numbered FMaxLen or higher are not read.
  for (int i = 0; i < FMaxLen; ++i) {
    QString s = IniFile.ReadString(IniSection, kKeyPrefix + QString::number(i), QString());
    if (s == QLatin1String("?")) s = QStringLiteral(" ");
    if (s.isEmpty()) continue;
    FItems.append(s);
    FObjects.append(QVariant());
  }
  buildMenu();
  appendMirror();
}

void THistoryList::LoadFromIni(const QString &IniName, const QString &IniSection) {
  const TMemIniFile ini(IniName);
  LoadFromIni(ini, IniSection);
}

void THistoryList::AssignList(const QStringList &AList) {
  FItems = AList.mid(0, FMaxLen);
  FObjects = QList<QVariant>(FItems.size());
}

// --- THistoryCombo

THistoryCombo::THistoryCombo(QWidget *parent)
    : QComboBox(parent), FHistoryList(new THistoryList(this)) {
  setEditable(true);
  // Enter must not insert into the box directly, since its items are only a copy of FHistoryList.
  setInsertPolicy(QComboBox::NoInsert);
  UpdateList();
}

THistoryCombo::~THistoryCombo() {
  if (FIniFileName.isEmpty() || FIniSection.isEmpty()) return;
  try {
    FHistoryList->SaveToIni(FIniFileName, FIniSection, FEraseSection);
  } catch (const Exception &e) {
    // A destructor cannot report; the history is only lost for this time.
    qWarning("%s", qPrintable(e.Message()));
  }
}

void THistoryCombo::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  if (lineEdit()) lineEdit()->setReadOnly(Value);
  UpdateList();
}

void THistoryCombo::LoadFromIni(const QString &IniName, const QString &IniSection) {
  // Stored before the check, so that the destructor also saves to a file that does not exist yet.
  FIniFileName = IniName;
  FIniSection = IniSection;
  if (!QFileInfo::exists(IniName) || IniSection.isEmpty()) return;
  try {
    FHistoryList->LoadFromIni(IniName, IniSection);
  } catch (const Exception &e) {
    qWarning("%s", qPrintable(e.Message()));  // an unreadable file: empty history
  }
  UpdateList();
}

void THistoryCombo::LoadFromIni(const TMemIniFile &IniFile, const QString &IniSection) {
  FHistoryList->LoadFromIni(IniFile, IniSection);
  UpdateList();
}

void THistoryCombo::SaveToIni(TMemIniFile &IniFile, const QString &IniSection, bool Erase) {
  FHistoryList->SaveToIni(IniFile, IniSection, Erase);
}

void THistoryCombo::AssignList(const QStringList &AList) {
  FHistoryList->AssignList(AList);
  UpdateList();
}

void THistoryCombo::AddItem(const QString &S) {
  FHistoryList->AddString(S);
  UpdateList();
}

void THistoryCombo::AddItemObject(const QString &S, const QVariant &AObject) {
  FHistoryList->AddStringObject(S, AObject);
  UpdateList();
}

void THistoryCombo::DeleteItem(const QString &S) {
  FHistoryList->RemString(S);
  UpdateList();
}

int THistoryCombo::FindItem(const QString &AText) const {
  for (int i = 0; i < FHistoryList->Count(); ++i)
    if (FHistoryList->Strings(i).startsWith(AText, Qt::CaseInsensitive)) return i;
  return -1;
}

void THistoryCombo::UpdateList() {
  // The refill is no user input, so it sends no signals. It does change the edit text, as filling
  // an empty box selects its first item; hence the typed text is saved and put back.
  const QSignalBlocker block(this);
  const QString text = currentText();
  clear();
  addItems(FHistoryList->Items());
  setEditText(text);
  FSimple = count() == 0 || FReadOnly;
  update();
}

void THistoryCombo::showPopup() {
  if (!FSimple) QComboBox::showPopup();
}

void THistoryCombo::focusInEvent(QFocusEvent *e) {
  QComboBox::focusInEvent(e);
  // While Modified is set, the older reference text stays, so a later visit can clear the flag:
  // going from "a" to "b" sets it, and entering "A" afterwards clears it, as case is ignored.
  if (!FModified) FSaveText = currentText();
}

void THistoryCombo::focusOutEvent(QFocusEvent *e) {
  // The combo box would replace a text that matches an item without regard
  // to case by the item's spelling: the user's spelling is kept.
  const QString typed = currentText();
  QComboBox::focusOutEvent(e);
  if (currentText() != typed) {
    const QSignalBlocker block(this);
    setEditText(typed);
  }
  // Only leaving for another control counts (not a popup or another window).
  if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
  FModified = currentText().compare(FSaveText, Qt::CaseInsensitive) != 0;
  if (FAutoUpdate) {
    FHistoryList->AddString(currentText());
    UpdateList();
  }
}

void THistoryCombo::paintEvent(QPaintEvent *e) {
  if (!FSimple) {
    QComboBox::paintEvent(e);
    return;
  }
  // A plain edit field: the frame without the drop-down button.
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.subControls &= ~QStyle::SC_ComboBoxArrow;
  // The text itself is painted by the line edit inside the box.
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
}
