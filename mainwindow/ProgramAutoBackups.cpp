/*
 * Joins the automatic-backup runner to the program's start, sleep, waking and end.
 * SetUpAutoBackups fills the runner from the frame, ConnectAutoBackups lets signals of the
 * dispatcher and the program end steer its timer, and the remaining functions turn slots and
 * settings into an autostart entry. The handlers keep references to the frame, the dispatcher and
 * the end object, so these must live as long as the handlers can be called.
 */
#include "ProgramAutoBackups.h"

#include "AutoBackups.h"
#include "CvUtils.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "StartDispatcher.h"
#include "WinApiUtils.h"
#include "WinShell.h"

void SetUpAutoBackups(TAutoBackups &AutoBackups, TProgramFrame &Frame, UserInteraction *Dialogs,
                      TSelectTimeSlotFunc SelectTimeSlot, TMakeProgressFunc MakeProgress,
                      TTaskLogUi *LogUi) {
  AutoBackups.SettingsFile = Frame.Location.IniName;
  AutoBackups.LogonTime = Frame.LogonTime;
  // Asked through a callback instead of copied, so a WaitActive changed later in the settings
  // counts at the next call.
  AutoBackups.WaitActive = [&Frame] { return Frame.Settings.WaitActive; };
  AutoBackups.FolderBackup = !Frame.RunValues.ReplSourceDir.isEmpty();
  AutoBackups.DoBackupJob = ProgramBackupJob(Frame.RunValues, Dialogs, std::move(SelectTimeSlot),
                                             std::move(MakeProgress), LogUi);
}

void ConnectAutoBackups(TAutoBackups &AutoBackups, TProgramFrame &Frame,
                        TStartDispatcher &Dispatcher, TProgramEnd &End) {
  QTimer &timer = AutoBackups.Timer();
  QObject::connect(&Dispatcher, &TStartDispatcher::StayResident, &AutoBackups, [&] {
    // Starting a running QTimer would begin its interval anew, hence the isActive check.
    if (Frame.Settings.WaitActive && !timer.isActive()) timer.start();
    if (Frame.Options.StartTask) UpdateProgramAutostartLink(Frame);
  });
  QObject::connect(&End, &TProgramEnd::SleepStarting, &timer, &QTimer::stop);
  // SleepStarting stops the timer whether or not the program is resident, so both conditions are
  // checked again before it restarts.
  QObject::connect(&End, &TProgramEnd::ResumeDelayElapsed, &AutoBackups, [&] {
    if (Dispatcher.Resident() && Frame.Settings.WaitActive) timer.start();
  });
  QObject::connect(&AutoBackups, &TAutoBackups::TimerRunsFinished, &End,
                   [](qint32 ExitCode) { MainExitCode = ExitCode; });
  AutoBackups.ReportWriteError = [&End](const QString &Text) { End.ReportWriteError(Text); };
}

TAutostartLink ProgramAutostartLink(const TProgramFrame &Frame) {
  TAutostartLink link;
  if (Frame.Options.NoAutoMenu) return link;
  link.StartupFolder = GetStartupFolder();
  link.ProgramFile = Frame.ProgramFile;
  link.WorkDir = Frame.ProfPfad;
  link.Description = ProgramTitleText(4);
  link.AnyActive = Frame.AutoTasks.AnyActive();
  link.KeepRunning = Frame.Settings.SysTray;
  // Snapshots need administrator rights: a slot that reads from one starts
  // the program with them, for an administrator running the native build.
  link.RunAsAdmin = Frame.IsAdmin && OsIs64Bit == ProcessIs64Bit && link.AnyActive &&
                    ActiveTaskUsesVss(Frame.AutoTasks);
  return link;
}

TAutostartChange UpdateProgramAutostartLink(const TProgramFrame &Frame) {
  return UpdateAutostartLink(ProgramAutostartLink(Frame));
}
