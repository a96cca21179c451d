#pragma once

// Shows a TLanguageList in a QMenu: one checkable item per language in an
// exclusive group, appended after the menu's own items (and a separator).

#include "LangUtils.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;

class TQMenuLanguageMenu : public QObject, public TLanguageMenu {
  Q_OBJECT
 public:
  // List receives the clicks (LanguageItemClick with the item's tag).
  TQMenuLanguageMenu(QMenu *Menu, TLanguageList *List, QObject *Parent = nullptr);

  QMenu *Menu() const { return FMenu; }

  int ItemCount() const override;
  void DeleteLastItem() override;
  void AddSeparator() override;
  void AddRadioItem(const QString &Caption, int Tag) override;
  void CheckItem(int Tag) override;

 private:
  QPointer<QMenu> FMenu;
  TLanguageList *FList;
  QActionGroup *FGroup;
};
