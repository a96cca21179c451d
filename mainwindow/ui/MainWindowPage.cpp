/*
 * Supplies what the window's pages share: a language change reaches a page's Retranslate through
 * changeEvent before QWidget handles it, and captions are translated when MainPageTitle is called.
 */
#include "MainWindowPage.h"

#include "Translation.h"

#include <QEvent>

MainWindowPage::MainWindowPage(MainWindow *Window) : QWidget(nullptr), FWindow(Window) {}

void MainWindowPage::changeEvent(QEvent *e) {
  if (e->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(e);
}

QString MainPageTitle(TMainPageIndex Index) {
  switch (Index) {
    case piBackup: return _("Data backups");
    case piAutoBackup: return _("Backup schedules");
    case piScheduler: return _("Scheduled tasks");
    case piTools: return _("Tools");
    default: return {};
  }
}
