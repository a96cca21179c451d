#pragma once

// What a restore run asks of a user interface beside the progress sink (the
// progress window) and the user interaction (questions and error boxes): the
// status window of the scan, the password of zip archives with enciphered
// names, information boxes and the confirmation of the list of files. The
// restore window implements it; a run without one (null) is unattended: the
// scan cannot be cancelled there, no password is asked (the task's fixed
// one serves), information goes to the log only and every file of the list
// is restored.
//
// A run calls it from the run's own thread; an implementation that shows
// windows hands the calls to its GUI thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TFileTransferList;

// The kinds of lists the confirmation dialog shows.
enum TConfirmMode : qint32 { cmRestore, cmRestoreZip, cmCleanupFiles, cmCleanupDirs };
// What the user may do with it.
enum TConfirmContext : qint32 { cmNone, cmView, cmAll };

struct TConfirmListRequest {
  TConfirmMode Mode = cmRestore;
  TConfirmContext Context = cmAll;
  QString TaskName;   // the task file
  QString Source;     // where the files come from
  QString Dest;       // "to: <folder>" or "to source directory (...)"
  QStringList Lines;  // "Mode: ...", "Age: ...", "Filter: ..."
  // The password of encrypted entries (zip archives: with its key mode), so
  // that single files can be viewed; empty when none was given.
  QByteArray Password;
  qint32 KeyMode = 0;
  bool EmptyDirs = false;
  qint32 Selected = 0;  // files ticked
};

class TRestoreUi {
 public:
  virtual ~TRestoreUi();

  // The scan status window: a title, two lines and a Cancel button.
  virtual void OpenScanWindow(const QString &Title);
  virtual void SetScanLine(int Line, const QString &Text);
  // The user pressed Cancel in the scan window.
  virtual bool ScanCancelled();
  virtual void CloseScanWindow();

  // The password of an archive's enciphered names (UTF-8 text); true with OK.
  virtual bool QueryPassword(const QString &Title, const QString &Prompt, QString &Password);
  // An information box.
  virtual void ShowInfo(const QString &Text);
  // Shows the list; the user ticks what is to be done. True with OK.
  virtual bool ConfirmFileList(const TConfirmListRequest &Request, TFileTransferList &List);
};
