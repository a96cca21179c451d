/*
 * Lets a language list fill and drive a QMenu: items are appended as checkable actions that carry
 * a tag, and a click passes that tag to LanguageItemClick. Once the menu is destroyed, its guarded
 * pointer is null and the menu calls do nothing.
 */
#include "LanguageMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

TQMenuLanguageMenu::TQMenuLanguageMenu(QMenu *Menu, TLanguageList *List, QObject *Parent)
    : QObject(Parent), FMenu(Menu), FList(List), FGroup(new QActionGroup(this)) {
  FGroup->setExclusive(true);
}

int TQMenuLanguageMenu::ItemCount() const { return FMenu ? int(FMenu->actions().size()) : 0; }

void TQMenuLanguageMenu::DeleteLastItem() {
  if (!FMenu || FMenu->actions().isEmpty()) return;
  QAction *last = FMenu->actions().constLast();
  FMenu->removeAction(last);
  FGroup->removeAction(last);
  // An action that belongs to another object is only taken out of the menu, since its owner still
  // has to delete it.
  if (last->parent() == FMenu || last->parent() == this) delete last;
}

void TQMenuLanguageMenu::AddSeparator() {
  if (FMenu) FMenu->addSeparator();
}

void TQMenuLanguageMenu::AddRadioItem(const QString &Caption, int Tag) {
  if (!FMenu) return;
  QAction *item = FMenu->addAction(Caption);
  item->setCheckable(true);
  item->setChecked(false);
  item->setData(Tag);
  FGroup->addAction(item);
  connect(item, &QAction::triggered, this, [this, Tag] {
    if (FList) FList->LanguageItemClick(Tag);
  });
}

void TQMenuLanguageMenu::CheckItem(int Tag) {
  // The exclusive group unchecks the previous item. setChecked does not emit triggered, so this
  // does not call back into the language list.
  for (QAction *a : FGroup->actions())
    if (a->data().toInt() == Tag) a->setChecked(true);
}
