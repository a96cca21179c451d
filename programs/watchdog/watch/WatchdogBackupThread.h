#pragma once

// The backup thread of one watchdog entry: copies the files of its own copy
// of the entry's change list into the task's destination, plain, as gzip
// files or as one-entry zip archives, and keeps up to nine older versions of
// each file as ".bak-1", ".bak-2", ... (the newest first), the number put
// before the extension: "report.bak-1.docx", "notes.bak-1.txt.gz",
// "Makefile.bak-1". A file that has a backup already is copied to the
// backup's name + ".tmp" first (".tmp1", ... where "<name>.tmp" is a source's
// own backup); the versions move and the new copy takes the
// name only once it is complete, so a failed copy never costs the previous
// one.
//
// Each file gives one report (StringMsg, queued to the owner's thread):
//   "   => NN: <source> => <destination folder>[ (+<versions moved>)] (<task>)"
// followed, when the file failed, by a line "  *** <error>".

#include "WatchdogTask.h"

#include <QThread>
#include <QTime>

#include <atomic>
#include <functional>

// The destination file of Source: Dest (with every "%hour%" the hour of Now
// as two digits), the drive folder made of DrvId and the drive of Source
// when DrvId is not empty (layout "separate directories for drives"), then
// Source below its drive.
QString WatchdogDestFile(const QString &Dest, const QString &DrvId, const QString &Source,
                         const QTime &Now);
// Version N of a backup: "/d/report.docx" and ".gz" give
// "/d/report.bak-N.docx.gz".
QString WatchdogVersionName(const QString &Base, int N, const QString &Ext);

class TBackupThread : public QThread {
  Q_OBJECT
 public:
  // Copies AFileList and the comma text NoComp; the thread runs once
  // started (start()), after its owner has connected StringMsg.
  TBackupThread(int AId, const QString &Task, const QString &DestDir, const QString &SourceDir,
                const QString &DrvId, const QString &NoComp, const TMatchList &AFileList,
                int ACompress, int ARetain, QObject *Parent = nullptr);
  // Waits for the thread: it cannot be cancelled.
  ~TBackupThread() override;

  int Id() const { return FId; }
  // Files copied and files failed so far.
  int Copied() const { return FCopied.load(); }
  int Failed() const { return FFailed.load(); }
  // The clock of "%hour%" (the current time when empty). Set before start.
  std::function<QTime()> Clock;

 signals:
  void StringMsg(const QString &Text);

 protected:
  void run() override;

 private:
  // Copies one file; Moved counts the versions moved. 0 or the copy result
  // code, with the error's text in ErrorText.
  int CopyOne(const QString &Name, int &Moved, QString &ErrorText);
  // Makes room for the new copy at Base + Ext: the older versions move up
  // one number, the current one becomes version 1 (or is replaced when
  // Retain is 0). 0 or a copy result code.
  int MoveVersions(const QString &Base, const QString &Ext, int &Moved, QString &ErrorText);

  TMatchList FFileList;
  TMatchList FNoCompList;
  int FId;
  int FCompress;
  int FRetain;
  QString FTask;
  QString FDest;
  QString FBase;
  QString FDrv;
  std::atomic<int> FCopied{0};
  std::atomic<int> FFailed{0};
};
