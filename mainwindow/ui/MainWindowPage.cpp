#include "MainWindowPage.h"

#include "ExtSysUtils.h"
#include "Translation.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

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

PlannedPage::PlannedPage(MainWindow *Window, TMainPageIndex Index)
    : MainWindowPage(Window), FIndex(Index) {
  setObjectName(QStringLiteral("PlannedPage%1").arg(int(Index)));
  auto *layout = new QVBoxLayout(this);
  FNotice = new QLabel(this);
  FNotice->setObjectName(QStringLiteral("laNotice"));
  FNotice->setAlignment(Qt::AlignCenter);
  FNotice->setWordWrap(true);
  layout->addWidget(FNotice);
  Retranslate();
}

QString PlannedPage::Title() const { return MainPageTitle(FIndex); }

int PlannedPage::HelpTag() const {
  switch (FIndex) {
    case piAutoBackup: return 1;
    case piScheduler: return 2;
    case piTools: return 3;
    default: return 0;
  }
}

void PlannedPage::Retranslate() {
  FNotice->setText(SafeFormat(_("The page \"%s\" is not part of this version of Corvane yet."),
                              {MainPageTitle(FIndex)}));
}
