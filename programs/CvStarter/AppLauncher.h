#pragma once

// The application launcher of the starter: starts a file manager or any
// other program under another user account, for example so that this user
// reaches folders the logged-on user cannot. The program is started
// directly, never through a shell: its command line is split into
// arguments, and the first one must name an existing executable by its
// absolute path.
//
// Settings: the section "Applications" of the starter's settings file:
// "Top", "Left", "Height", "Width", "FileManager", "Application" and the
// history of command lines as "App0", "App1", ... (newest first, at most 50).

#include "DialogParts.h"

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLineEdit;
class IconButton;

// The arguments of a launcher command line (QProcess::splitCommand: blanks
// separate, double quotes group, tripled quotes give one). False with
// Error when the line is empty or its first item is not the absolute path
// of an existing executable file.
bool SplitLauncherCommand(const QString &Line, QStringList &Argv, QString &Error);

enum TAppMode { amFileMgr, amApp };

class TAppDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TAppDialog(QWidget *parent = nullptr);
  // Writes the settings back when LoadFromIni was given a file.
  ~TAppDialog() override;

  void LoadFromIni(const QString &AIniName, const QString &ASection);
  void SaveToIni();

  // User in: the account offered; out: the account confirmed. Argv: the
  // program to start with its arguments. False when the dialog was closed.
  bool Execute(QString &User, QStringList &Argv);

  TAppMode Mode = amFileMgr;
  QLineEdit *edFileMgr;
  IconButton *bbSelFileMgr;
  IconButton *bbStartFileMgr;
  QComboBox *cbApp;
  IconButton *bbSelApp;
  IconButton *bbStartApp;
  QLineEdit *edAccount;
  IconButton *CloseBtn;

  // An error that keeps the dialog open. Default: ShowErrorMsg.
  std::function<void(const QString &Text)> ShowError;
  // A program file chosen in a file dialog (empty: cancelled).
  std::function<QString(const QString &Title, const QString &Dir)> ChooseProgram;

  // The arguments of the chosen program (valid after OK).
  QStringList Arguments() const { return FArgv; }

 public slots:
  // OK is refused while the chosen program cannot be started.
  void done(int r) override;

 private:
  void SelectProgram(bool FileManager);
  void AddToHistory(const QString &Line);

  QString FIniName, FSection;
  QStringList FArgv;
};
