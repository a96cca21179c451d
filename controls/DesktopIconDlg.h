#pragma once

#include "DialogParts.h"

#include <QComboBox>
#include <QMap>
#include <QString>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class IconButton;
class TSvgIconList;

// The list of automatic backup slots: a pick list that drops down from a
// button and reports every close, with or without a choice.
class TAutoTaskCombo : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void hidePopup() override;
 signals:
  void closedUp();
};

// The settings of a desktop shortcut that runs backup tasks through the main
// program: its name and description, the status window, the splash window,
// the follow-up action and the errors that cancel it, parallel runs, running
// as administrator, or an automatic backup slot in place of the task. The
// choices come back as the option text of the shortcut's command line.
class TDesktopIconDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TDesktopIconDialog(QWidget *parent = nullptr);

  // ATasks: quoted task files separated by blanks; AAutoTasks: comma text
  // of "<slot>: <task name>" items. RunAsStat < 0 hides "Run as
  // administrator", 1 checks it. On OK the in-out arguments get the
  // results; Cancel leaves them alone.
  bool Execute(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
               QString &Shortcut, QString &Description, QString &Options, qint32 &RunAsStat,
               qint32 &AutoTask);

  QLineEdit *edShortcut;
  QLineEdit *edDescription;
  QLineEdit *edTasks;
  IconButton *btAutoTask;
  TAutoTaskCombo *cbAutoTask;
  QCheckBox *cbParallel;
  QGroupBox *rgStatus;
  QList<QRadioButton *> rgStatusButtons;
  QCheckBox *cbSplash;
  QCheckBox *cbRunAs;
  QGroupBox *gbAction;
  QRadioButton *rbNone;
  QRadioButton *rbStandby;
  QRadioButton *rbHibernate;
  QRadioButton *rbLogoff;
  QRadioButton *rbRestart;
  QRadioButton *rbShutdown;
  QRadioButton *rbLockDown;
  QRadioButton *rbHybridDown;
  QCheckBox *cbAction;
  IconButton *bbErrorAction;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

  int StatusIndex() const;
  void SetStatusIndex(int Index);
  qint32 ErrorMask() const { return ActErr; }
  QString ActionCaption() const { return FAct; }

 protected:
  bool ShowHintKey(QKeyEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  void ReadOptions(const QString &Options);
  QString BuildOptions() const;
  void rbActionClick(QRadioButton *Sender);
  void bbErrorActionClick();
  void btAutoTaskClick();
  void cbAutoTaskCloseUp();
  void cbParallelClick();
  QList<QRadioButton *> ActionButtons() const;

  qint32 AutoTaskNr = -1;
  QString FOpt;
  QString FTask;
  QString FAct;
  QString FDesc;
  qint32 ActErr = 0;
  QString FTaskText;  // what edTasks shows for the given tasks
  QMap<QLineEdit *, QLabel *> FLabels;
};

bool ExecuteDesktopIconDialog(const QString &ACaption, const QString &ATasks,
                              const QString &AAutoTasks, QString &Shortcut, QString &Description,
                              QString &Options, qint32 &RunAsStat, qint32 &AutoTask);
// The short form for shortcuts of a single task: no automatic backup slots
// (their box stays hidden) and no "Run as administrator" box; true on OK,
// with Shortcut, Description and Options as the user left them.
bool ExecuteDesktopIconDialog(const QString &ACaption, const QString &ATasks, QString &Shortcut,
                              QString &Description, QString &Options);
// As ExecuteDesktopIconDialog with the box always shown; RunAs on OK.
bool EditDesktopIcon(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
                     QString &Shortcut, QString &Description, QString &Options, bool &RunAs,
                     qint32 &AutoTask);

// --- The shortcut itself

// Task files as ATasks and the shortcut take them: separated by blanks,
// each in double quotes (inner quotes doubled) when it holds a blank, a tab
// or a double quote.
QString TaskListText(const QStringList &TaskFiles);
// The shortcut's arguments: the tasks, "-force", then the dialog's options.
QString TaskShortcutArguments(const QString &ATasks, const QString &Options);
// Writes the desktop launcher LinkName (".lnk" or no extension become
// ".desktop") that runs Program with TaskShortcutArguments; each task file
// and option is one argument of the launcher's command, whatever blanks,
// quotes or "%" it holds. S_OK (0) or a failure HRESULT.
int32_t CreateTaskShortcut(const QString &LinkName, const QString &Program, const QString &ATasks,
                           const QString &Options, const QString &Description, bool RunAs);
