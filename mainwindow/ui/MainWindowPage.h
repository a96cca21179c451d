#pragma once

// A page of the main window: "Data backups", "Backup schedules", "Windows
// Task Scheduler" or "Tools". The frame (MainWindow) owns the button bar,
// the title, the menus and the notification icon; each page is a class of
// its own, made by the window (MainWindow::SetPage puts another in its
// place).

#include "MainWindowRules.h"

#include <QWidget>

class MainWindow;

enum TMainPageIndex : int {
  piBackup = 0,      // "Data backups"
  piAutoBackup = 1,  // "Backup schedules"
  piScheduler = 2,   // "Scheduled tasks"
  piTools = 3,       // "Tools": restore, verify, clean-up
  MainPageCount = 4
};

class MainWindowPage : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindowPage(MainWindow *Window);

  MainWindow *Window() const { return FWindow; }

  // The title of the page in the title bar, and the caption and topic
  // (HelpTopicOfTag) of the context help while it is shown.
  virtual QString Title() const = 0;
  virtual int HelpTag() const { return 0; }

  // The page became the shown one (ShowMainPage), and is about to give
  // way to another (the automatic-backup page stores its slot then).
  virtual void PageShown() {}
  virtual void PageLeaving() {}
  // A command of a key or a menu item (TMainCommand); false when the page
  // has nothing to do with it.
  virtual bool Command(TMainCommand Command, int Arg) {
    (void)Command;
    (void)Arg;
    return false;
  }
  // The texts built in code are set anew after a language switch (texts
  // of widgets follow QEvent::LanguageChange on their own).
  virtual void Retranslate() {}
  // The settings were loaded again, or a task file of the page's lists was
  // deleted: the lists are shown anew.
  virtual void SettingsChanged() {}
  // The file of the page's current task (the log commands of the menu).
  virtual QString CurrentTaskFile() const { return {}; }

 protected:
  void changeEvent(QEvent *e) override;

 private:
  MainWindow *FWindow;
};

// The title of a page index ("Data backups", ...), translated.
QString MainPageTitle(TMainPageIndex Index);
