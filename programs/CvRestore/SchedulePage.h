#pragma once

// The "files from schedule" source page of the restore program: the day up
// to which versions count, which cycle folders and drive folders are
// scanned, one selected folder with or without its subfolders, the two
// previews and the restore of the chosen versions.

#include "CvRestoreRun.h"
#include "DirectoryPage.h"
#include "ScheduleScan.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class THistoryCombo;
class TMemIniFile;

enum TScheduleMode : qint32 {
  smRestore = 0,
  smPreviewByName = 1,
  smPreviewByDate = 2,
};

class TSchedulePage : public QWidget, public TSourcePageHooks {
  Q_OBJECT
 public:
  // Filter: the program's one name filter (owned by the directory page).
  explicit TSchedulePage(TTextFilter &Filter, QWidget *Parent = nullptr);

  std::function<void(const QString &Title, const QString &Base, const QString &Hint,
                     const TPreviewLines &Lines)>
      ShowPreview;
  // The closing message of a restore without errors ("View Restore log"
  // preset from and written to ShowLog), and the one with errors.
  std::function<void(const QString &Text, bool &ShowLog)> ShowDone;
  std::function<void(const QString &Text, const QStringList &Details)> ShowErrors;
  std::function<void()> EditFilter;  // the directory page's filter button

  // Section "Config": "RestoreDate", "SubDirMask", "DriveID", "AllDirs",
  // "SelSub"; the history "Directories".
  void ReadSettings(const TMemIniFile &Ini);
  void WriteSettings(TMemIniFile &Ini) const;
  void ShowFilterText();
  // The options of a scan of Folder as the controls set them.
  TScheduleScanOptions ScanOptions(const QString &Folder, const TRestoreRunOptions &Unpack) const;

  // Mode smRestore restores with Run into Run->Target() (begun and
  // finished by the caller); the previews need no run.
  void RestoreFromSchedule(TRestoreRun *Run, const QString &Folder,
                           const TRestoreRunOptions &Unpack, qint32 Mode, bool &ShowLog);

  void bbSelDirClick();
  void cbSelDirClick();

  QDateEdit *dtpRest;
  QPushButton *bbToday;
  QLineEdit *edDirFilter;
  QLineEdit *edDriveId;
  QLineEdit *edSFileFilter;
  QPushButton *bbSFilter;
  QLabel *lbSRegular;
  QCheckBox *cbSelDir;
  THistoryCombo *edSDir;
  QPushButton *bbSelDir;
  QCheckBox *cbSSubDir;
  QPushButton *bbPreviewSchedName;
  QPushButton *bbPreviewSchedDate;

 private:
  void Preview(qint32 Mode);

  TTextFilter &FFilter;
};
