#pragma once

// The dialog "External programs": the programs a backup task runs before
// and after its backup (TExternalProg, bit meanings in ExternalProg.h),
// with the histories of earlier commands in the sections "PreCommands" and
// "PostCommands" of the main settings file. The task editor opens it from
// its option pages; the main program reaches it through the same entry.

#include "DialogParts.h"
#include "ExternalProg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class IconButton;
class TCheckGroupBox;

// The program of a command line: up to the closing double quote when it
// begins with one (without the quotes), else up to the first blank.
QString ProgramOfCommand(const QString &Command);
// A history entry as it goes into the command field: in double quotes when
// it holds a blank and no double quote and, for the program before the
// backup, exactly one full stop and no "-" or "/" after a blank; for the program
// after it, a file extension without a blank. So a bare program path with
// blanks is quoted and a command with arguments is not.
QString CommandOfHistoryEntry(const QString &Entry, bool Before);

class TAddProgramsDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TAddProgramsDialog(QWidget *parent = nullptr);
  // Saves both histories into the settings file given to Init.
  ~TAddProgramsDialog() override;

  // Once: remembers the settings file and loads the histories from it.
  void Init(const QString &AIniName);
  // Shows the two records; on OK (true) they take the dialog's values and
  // CmdEnc ceEnciphered or ceMasked ("Encrypt command lines in saved task",
  // shown only for a CmdEnc of ceMasked or more).
  bool Execute(const QString &APath, TExternalProg &PreCmd, TExternalProg &PostCmd, qint32 &CmdEnc);
  // Without the encryption box.
  bool Execute(const QString &APath, TExternalProg &PreCmd, TExternalProg &PostCmd);

  // One program's controls (0 before, 1 after).
  struct TProgramBox {
    TCheckGroupBox *Group;
    QLineEdit *Command;
    QComboBox *History;
    IconButton *Select;
    IconButton *Placeholder;
    QRadioButton *WaitEnd;
    QRadioButton *WaitMax;
    QSpinBox *Seconds;
    QCheckBox *IgnoreTimeout;
    QCheckBox *RunAsAdmin;
    QCheckBox *ShowConsole;
  };
  TProgramBox Boxes[2];
  QSpinBox *speErrorLevel;       // before: least exit code that cancels
  QCheckBox *cbSkipOnCancel;     // after: not after a cancelled backup
  QCheckBox *cbSkipOnErrors;     // not after errors
  QCheckBox *cbSkipOnNoFiles;    // not when no files were backed up
  QCheckBox *cbIgnoreErrorCode;  // its exit code does not count
  QCheckBox *cbEncrypt;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  QPushButton *HelpBtn;  // the help page of external programs

  // The file dialog of a select button; tests put in their own (returns
  // the chosen file or empty). Dir, File and the filter index are where it
  // starts.
  std::function<QString(const QString &Title, const QString &Dir, const QString &File,
                        const QString &Filter, int FilterIndex)>
      ChooseFile;

  // Where the select button of program Index starts: folder, file name and
  // filter index (1-based) of the file dialog.
  void StartOfSelection(int Index, QString &Dir, QString &File, int &FilterIndex) const;

 private:
  bool Run(const QString &APath, TExternalProg &PreCmd, TExternalProg &PostCmd, qint32 *CmdEnc);
  void ShowProgram(int Index, const TExternalProg &Prog);
  void ReadProgram(int Index, TExternalProg &Prog);
  void UpdateConsoleBox(int Index);
  void UpdateWaitControls(int Index);
  void SelectProgram(int Index);
  void InsertPlaceholder(int Index);
  void EditHistory(int Index);

  QString FIniName;
  QString FPath;
};

// Creates the dialog, Init with the main settings file, Execute, frees it.
bool EditExternalPrograms(const QString &APath, TExternalProg &PreCmd, TExternalProg &PostCmd,
                          qint32 &CmdEnc);
