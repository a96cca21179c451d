#pragma once

// The clean-up window: sets up a clean-up task (which backup folder, what
// to delete there and by which rules), loads and saves it as a ".cuj" file
// and starts it. The entry functions (CleanupEntry.h) prepare it for a new
// task or a task file.

#include "CleanupTask.h"
#include "ToolTaskWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QDateEdit;
class TFileAgeBox;

class TCleanUpDialog : public TTaskWindowOf<TCleanupTask> {
  Q_OBJECT
 public:
  explicit TCleanUpDialog(QWidget *parent = nullptr);
  ~TCleanUpDialog() override;

  // The list of types as comma text; false when cancelled.
  std::function<bool(QString &Types)> EditTypes;

  TCleanupTask Task() const override;
  void SetTask(const TCleanupTask &ATask) override;

  TCleanupSubject Subject() const;
  void SetSubject(TCleanupSubject Value, bool NoChange);
  // Captions, groups and pages that follow the subject.
  void UpdateSubjectView();
  void SetAgeMode(TCleanupAge Value, bool NoChange);
  TCleanupAge AgeMode() const { return FTask.AgeMode; }
  // "All", "Only these" or "All except": a type mode with an empty list
  // asks for the list while the window is shown; cancelled, it is "All".
  void SetTypeMode(TCleanupTypes Value, bool NoChange);
  // "FTP remote directory" (true) or "Local or network directory": FTP
  // asks for its settings first while the window is shown; cancelled, the
  // location stays as it was.
  void ChooseSourceKind(bool Ftp);
  void EditDriveId();

  // ---- What the entry points prepare before the window is shown
  void PrepareNew(const QString &BuTask);
  void PrepareDir(const QString &AVerz, const QString &DriveId);
  void PrepareFtp(const TFtpParams &AFtpPar, const QString &DriveId);
  bool PrepareTask(const QString &CleanFile);

  // --- controls ---
  QRadioButton *rbLocal, *rbFtp;
  QComboBox *cbDir;
  QLineEdit *edtFtp;
  QPushButton *btDir;
  QRadioButton *rbFiles, *rbDirs, *rbBakFiles;
  TFileAgeBox *gbAge;
  QRadioButton *rbAgeAll, *rbAgeOlder, *rbAgeBefore, *rbAgeSince;
  QStackedWidget *pcAge;
  QSpinBox *reCount;
  QComboBox *cbTimeUnits;
  QDateEdit *dpDate;
  QGroupBox *gbTypes;
  QRadioButton *rbAllTypes, *cbIncludeTypes, *cbExcludeTypes;
  QLineEdit *TypenEdit;
  QPushButton *btTypes;
  QGroupBox *gbFilter;
  QCheckBox *UnPackCB, *cbHasCrypt, *cbEmptyDirs, *cbEmptyRoot, *RecycleCB;
  QGroupBox *gbOptions;
  QStackedWidget *pcOptions;
  QRadioButton *rbNoSync, *rbSyncOrigin, *rbSyncSelect;
  QComboBox *cbSyncDir;
  QPushButton *btSyncDir, *bbtDriveId;
  QCheckBox *cbDelVol;
  QLineEdit *edVolSize;
  QCheckBox *cxSecOptions;
  QSpinBox *reSecCount;
  QRadioButton *rbSecWeeks, *rbSecMonths, *rbSecYears;

 protected:
  bool ReadTask(const QString &FileName, QString &Error) override;
  void PutBackOwnSettings() override;
  void ReadOwnState(const TMemIniFile &Ini) override;
  QList<QPair<QComboBox *, QString>> HistoryBoxes() const override;
  QPair<QString, QString> FilterTitles() const override;
  void AdjustSecCopies() override;
  QComboBox *LocationBox() const override { return cbDir; }

 private:
  void SetSourceKind(bool Ftp);
  void AgeFromButtons();
  void TypeModeFromButtons();
  void UpdateSyncPage();
  void EmptyDirsClick();
  void PrepareCommon(const QString &DriveId);
};

using TCleanupDialog = TCleanUpDialog;
