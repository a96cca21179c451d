#pragma once

// The task editor as the main window hosts it: one editor window, made when
// first needed, whose questions to the program (automatic-backup slots,
// scheduled tasks, the new-task wizard, deleting the backup of a removed
// entry) are answered by the window's pages and the backup engine. The
// window's commands that open the editor (New, Edit, desktop shortcuts,
// scheduling the tasks of the backup page) go through it.

#include "TaskEditorHost.h"

#include <QObject>
#include <QPointer>

class MainWindow;
class TAutoBackupsPage;
class TTaskScheduleDialog;
struct TBackupTaskModel;

class MainEditorHost : public QObject, public TTaskEditorHost {
  Q_OBJECT
 public:
  // Lives as long as Window (a child of it).
  explicit MainEditorHost(MainWindow &Window);
  ~MainEditorHost() override;

  // Fills the window's parts that open the editor with this host's editor.
  void ConnectParts();
  // The editor window (made at the first call).
  TBackupForm &Editor();

  // ---- Entry points of the window
  QString EditBackupTask(const QString &TaskFile);
  // FtpTaskFile: a task file whose FTP settings the new task starts from.
  QString NewBackupTask(const QString &Folder, const QString &FtpTaskFile);
  // The scheduled-task wizard for a new task that runs the comma list of
  // task files; true when one was registered.
  bool ScheduleBackupTasks(const QString &TaskList);

  // The backup page's single start: TaskFile loaded into the editor (its
  // entries counted when the task asks for it) and run as the editor's
  // Start button runs it; the run's questions at APos.
  TBuResult StartTaskFile(const QString &TaskFile, QPoint APos);

  // ---- TTaskEditorHost
  bool CanStartBackup() const override { return true; }
  TBuResult StartDirectBackup(TBackupForm &Editor, QPoint APos, bool Simulate) override;
  bool CheckSchedule(const QString &TaskPath) const override;
  void ShowVersionInfo(QScreen *Monitor) override;
  bool ShowLogDialog(QPoint APos, qint32 &LogMode, QString &LogName) override;
  bool HasLogDialog() const override { return true; }
  bool TaskSchedulerConnected() const override;
  int ShowWizardDialog(TBackupForm &Editor, TNewTaskRecord &Record) override;
  void SetAutoTask(const TNewTaskRecord &Record) override;
  void NewScheduledTask(const QString &TaskFile) override;
  QList<int> AutoTaskSlots(const QString &TaskFile) const override;
  void RepointAutoTasks(const QList<int> &Slots, const QString &NewFile) override;
  void AddBackupTask(const QString &FileName) override;
  QList<TAutoTaskSlot> AutoTasks() const override;
  bool HasAutoBackups() const override { return AutoPage() != nullptr; }
  void ShowAutoBackups(int Slot) override;
  bool AddSchedule(const QString &TaskFile, QPoint APos, bool Ask) override;
  int EditScheduledTasks(const QString &TaskDir, const QString &TaskName) override;
  bool CanVerifyBackups() const override { return true; }
  void VerifyBackup(TBackupForm &Editor) override;
  bool CanDeleteEntryBackups() const override { return true; }
  bool DeleteEntryBackup(const QString &Dir, qint32 &Count, QString &ErrorText) override;
  TFtpDeletion DeleteFtpEntryBackup(TBackupForm &Editor, const QString &ServerDir,
                                    const QString &BackupDir, qint32 &Count,
                                    QString &Failed) override;

 private:
  TAutoBackupsPage *AutoPage() const;
  // Writes the editor's sections into the settings file.
  void SaveEditorSettings();
  // The scheduled-task wizard of the scheduler page; null without a
  // connection to the scheduler.
  TTaskScheduleDialog *ScheduleWizard() const;
  // The slots changed: the settings' mirror and the flags follow.
  void SlotsChanged();

  MainWindow &FWindow;
  QPointer<TBackupForm> FEditor;
  // The settings file the program read last (the editor's sections).
  QString FEditorIni;
};
