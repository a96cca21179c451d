#pragma once

// The summary of a backup task file that the program shows before it acts
// on a file it was given: start the backup (mrOk), edit the task (mrYes),
// cancel (mrCancel, also for a missing file and the closed window) or open
// the main window (mrNo, "Control Panel").

#include "DialogParts.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class IconButton;
class TSvgIconList;
struct TBackupTaskInfo;

class TStartDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TStartDialog(QWidget *parent = nullptr);

  // Fills the dialog from TaskName; false (after the error box) when the
  // file does not exist.
  bool Prepare(const QString &Title, const QString &TaskName);
  int Execute(const QString &Title, const QString &TaskName);

  QLabel *Label1, *lblTaskName;
  QLabel *imgMode, *imgSec, *imgMail, *imgSched, *imgAuto, *imgExec;
  QPlainTextEdit *memNote;
  QLabel *laLastBuTime, *laBuDest, *laBuMethod, *laBuSync;
  QLineEdit *edBuDest;
  IconButton *StartBtn, *EditBtn, *CancelBtn, *PanelBtn;
  TSvgIconList *imlGlyphs;
  // The settings file whose automatic-backup slots are looked up.
  QString IniName;
  // While the main window exists it answers instead: the index of the
  // scheduled task that runs a task file (-1 none), and the slot that runs
  // it (false none) with its active state and next-run text.
  std::function<int(const QString &TaskName)> SchedIndex;
  std::function<bool(const QString &TaskName, bool &Active, QString &Schedule)> AutoSlot;
  // The picture of the slot: greyed while the slot is switched off.
  bool AutoSlotActive() const { return FAutoActive; }

 private:
  QString FTaskName;
  bool FAutoActive = false;
};

// The automatic-backup slot that runs TaskName, from the settings file
// IniName (sections "AutoTask<i>" below [Config] "TaskCount", at most 16):
// its active state and next-run text; false when none names the task.
bool ReadAutoTaskSchedule(const QString &IniName, const QString &TaskName, bool &Active,
                          QString &Schedule);

int ShowStartDialog(const QString &Title, const QString &TaskName, const QString &IniName);

// The start dialog as a later start of the program shows it for TaskFile
// (the backup task of that name, extension "buj"): titled with the
// program's version, the slots from the settings file of the user.
int LaterStartDialog(const QString &TaskFile);
