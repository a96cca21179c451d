#pragma once

#include "WinUtils.h"

#include <QComboBox>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class QActionGroup;
class QMenu;
class TMemIniFile;

// Most-recently-used texts: THistoryList keeps them newest first (at most
// MaxLen), stores them in an INI section ("History0", "History1", ...; an
// entry of one blank is stored as "?"), shows them as numbered items at the
// end of a menu (copied into a second menu) and mirrors them at the end of
// another string list. THistoryCombo is a combo box that keeps its list in a
// THistoryList, adds the edited text when the user leaves it, and loads and
// saves itself from and to an INI section.

using TListMenuEvent = std::function<void(QObject *Sender, const QString &MenuText)>;

class THistoryList : public QObject {
  Q_OBJECT
 public:
  explicit THistoryList(QObject *parent = nullptr);
  ~THistoryList() override;

  int Count() const { return int(FItems.size()); }
  QString Strings(int Index) const { return FItems.value(Index); }
  QVariant Objects(int Index) const { return FObjects.value(Index); }
  QStringList Items() const { return FItems; }
  // Case-insensitive.
  int IndexOf(const QString &S) const;

  int MaxLen() const { return FMaxLen; }
  // 1 .. 100 (other values are ignored); entries beyond it are dropped.
  void SetMaxLen(int Value);

  QMenu *Menu() const { return FMenu; }
  void SetMenu(QMenu *Menu);
  QMenu *Menu2() const { return FMenu2; }
  void SetMenu2(QMenu *Menu) { FMenu2 = Menu; }
  QStringList *StrList() const { return FList; }
  void SetStrList(QStringList *List);
  bool ShowHotKeys() const { return FShowHotKeys; }
  void SetShowHotKeys(bool Value);
  bool RadioMenu() const { return FRadioMenu; }
  void SetRadioMenu(bool Value);

  // A click on a history item, with its entry's text (Sender: the menu).
  TListMenuEvent OnAutoItemClick;
  // How the items are drawn and measured, when the menu draws its own
  // (set before Menu, whose items are built then).
  TMenuDrawItemEvent OnAutoDrawItem;
  TMenuMeasureItemEvent OnAutoMeasureItem;

  void AddString(const QString &S);
  void AddStringObject(const QString &S, const QVariant &AObject);
  void RemString(const QString &S);
  void ClearAll();
  bool SelectMenuItem(const QString &S);
  void SaveToIni(TMemIniFile &IniFile, const QString &IniSection, bool Erase);
  void SaveToIni(const QString &IniName, const QString &IniSection, bool Erase);
  void LoadFromIni(const TMemIniFile &IniFile, const QString &IniSection);
  void LoadFromIni(const QString &IniName, const QString &IniSection);
  void AssignList(const QStringList &AList);

  int MenuSizeBefore() const { return FMenuSizeBefore; }
  int SeparatorCount() const { return FSeparatorCount; }

 protected:
  // The click handler of the history menu items.
  virtual void HistoryMenuClick(QAction *Sender);

 private:
  void addItem(const QString &S, const QVariant &AObject);
  void buildMenu();
  void removeMenuItems();
  void removeMirror();
  void appendMirror();

  QStringList FItems;
  QList<QVariant> FObjects;
  QPointer<QMenu> FMenu;
  QPointer<QMenu> FMenu2;
  QPointer<QActionGroup> FGroup;
  QStringList *FList = nullptr;
  int FSeparatorCount = 0;
  int FListSizeBefore = 0;
  int FMenuSizeBefore = 0;
  bool FShowHotKeys = true;
  bool FRadioMenu = false;
  QString FCheckedItem;
  int FMaxLen = 15;
};

class THistoryCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit THistoryCombo(QWidget *parent = nullptr);
  // Saves the history when IniFileName and IniSection are set.
  ~THistoryCombo() override;

  bool AutoUpdate() const { return FAutoUpdate; }
  void SetAutoUpdate(bool Value) { FAutoUpdate = Value; }
  int MaxItems() const { return FHistoryList->MaxLen(); }
  void SetMaxItems(int Value) { FHistoryList->SetMaxLen(Value); }
  QString IniFileName() const { return FIniFileName; }
  void SetIniFileName(const QString &Name) { FIniFileName = Name; }
  QString IniSection() const { return FIniSection; }
  void SetIniSection(const QString &Section) { FIniSection = Section; }
  bool EraseSection() const { return FEraseSection; }
  void SetEraseSection(bool Value) { FEraseSection = Value; }
  THistoryList *HistoryList() const { return FHistoryList; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // Simple style: the box looks like a plain edit field and has no list.
  bool IsSimple() const { return FSimple; }

  // Remembers the file and section; loads when the file exists.
  void LoadFromIni(const QString &IniName, const QString &IniSection);
  void LoadFromIni(const TMemIniFile &IniFile, const QString &IniSection);
  void SaveToIni(TMemIniFile &IniFile, const QString &IniSection, bool Erase);
  void AssignList(const QStringList &AList);
  void AddItem(const QString &S);
  void AddItemObject(const QString &S, const QVariant &AObject);
  void DeleteItem(const QString &S);
  // The first entry that begins with AText (case-insensitive), or -1.
  int FindItem(const QString &AText) const;
  void UpdateList();

  void showPopup() override;

 protected:
  void focusInEvent(QFocusEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void paintEvent(QPaintEvent *e) override;

 private:
  QString FSaveText;
  bool FReadOnly = false;
  bool FModified = false;
  bool FAutoUpdate = true;
  QString FIniFileName;
  QString FIniSection;
  THistoryList *FHistoryList;
  bool FEraseSection = false;
  bool FSimple = true;
};
