/*
 * Chooses a task log, opens it in the text viewer or removes it from disk. ProtView settles which
 * file is meant, asking when the last log is missing, and passes the name to ShowProt, whose false
 * result becomes the message that no log is available. For deletion, LogFileToDelete picks the
 * file and DeleteLogFile removes it and returns the log that takes its place.
 */
#include "LogViewer.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "ExtSysUtils.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "TextViewer.h"
#include "Translation.h"
#include "InitProg.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

bool IsLogName(const QString &Name) {
  return Name.endsWith(QLatin1String(".log"), Qt::CaseInsensitive);
}

}  // namespace

QString LogFileFilter() { return SafeFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")}); }

bool SelectLogFileDialog(QWidget *Parent, QString &FileName) {
  QFileDialog dialog(Parent, _("Load log"), GetLogDir());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("log"));
  SetFileTypes(&dialog, LogFileFilter());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().constFirst();
  return true;
}

bool ShowProt(const TLogViewContext &Context, const QString &LogName, bool AllowEdit) {
  const QString name = LogName.isEmpty() ? Context.DefaultLogFile : LogName;
  if (name.isEmpty() || !QFileInfo(name).isFile()) return false;
  // A viewer left open from an earlier call is closed before the next file is loaded.
  if (ShowTextDialog && ShowTextDialog->isVisible()) ShowTextDialog->close();
  TShowDlgButtons buttons = AllShowDlgButtons;
  // The button set holds one bit per button; clearing the bit at position sbErase leaves the
  // others as they were.
  if (!AllowEdit) buttons &= TShowDlgButtons(~(1u << sbErase));
  ShowTextFile(MakeCaption(_("Show log file"), QString()), name, _("Previous section"),
               _("Next section"), ProgramVersionInfo.InternalName + QStringLiteral(" -"),
               _("Previous error"), _("Next error"), QStringLiteral("  *** "), LogFileFilter(),
               QPoint(0, 0), 1, Context.Modal ? stModal : stShow, buttons, Context.Printer);
  return true;
}

void ProtView(const TLogViewContext &Context, bool CheckMode, bool AllowEdit) {
  QString name = Context.LastLogFile;
  if (!QFileInfo(name).isFile()) {
    const int choice = SelectOption(_("Show log"),
                                    _("Log file not found: ") + QStringLiteral("\r\n") + name +
                                        QStringLiteral("\r\n") + _("Show other log file?"),
                                    mtConfirmation, {}, {_("Select"), _("Default")}, QString());
    // The answer is the position in the caption list: 0 is "Select", 1 is "Default", and anything
    // else ends without a message.
    if (choice == 0) {
      if (!Context.SelectLogFile || !Context.SelectLogFile(name)) return;
    } else if (choice == 1) {
      name = Context.DefaultLogFile;
    } else {
      return;
    }
  }
  if ((!CheckMode || Context.ActMode > lmOff) && ShowProt(Context, name, AllowEdit)) return;
  ShowInfoMsg(_("No log available!"));
}

QString LogFileToDelete(const QString &LastLogFile, const QString &DefaultLogFile) {
  for (const QString &name : {LastLogFile, DefaultLogFile})
    if (!name.isEmpty() && IsLogName(name) && QFileInfo(name).isFile()) return name;
  return QString();
}

QString DeleteLogFile(const QString &FileName, const QString &DefaultLogFile) {
  if (IsLogName(FileName)) QFile::remove(FileName);
  // Tested after the removal, so deleting the default log itself gives an empty name.
  return QFileInfo(DefaultLogFile).isFile() ? DefaultLogFile : QString();
}
