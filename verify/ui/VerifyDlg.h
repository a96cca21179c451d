#pragma once

// The verify window: sets up a verify task (where the backup lies and how
// it is laid out, what it is compared with, which files), loads and saves
// it as a ".vfj" file and starts it. The entry functions (VerifyEntry.h)
// prepare it for a new task, a backup of the task editor or a task file.

#include "ToolTaskWindow.h"
#include "VerifyTask.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFileAgeBox;

class TVerifyDialog : public TTaskWindowOf<TVerifyTask> {
  Q_OBJECT
 public:
  explicit TVerifyDialog(QWidget *parent = nullptr);
  ~TVerifyDialog() override;

  // A new fixed password; false when cancelled.
  std::function<bool(QString &Pwd)> EditPassword;

  // The controls as one task, and back.
  TVerifyTask Task() const override;
  void SetTask(const TVerifyTask &ATask) override;

  // The layout of the backup: what it shows, and the location it needs (an
  // archive for the zip layouts, asked for while the window is shown).
  void SetVerifyMode(TVerifyLayout Value, bool NoChange);
  // The radio button "FTP server directory" (true) or "Local or network
  // directory": FTP asks for its settings first while the window is shown;
  // cancelled, the location stays as it was.
  void ChooseSourceKind(bool Ftp);
  // "Settings" of the drive identifier: "?" is appended when missing.
  void EditDriveId();
  void EditFixedPassword();

  // ---- What the entry points prepare before the window is shown
  // A new task from the backup task file BuTask.
  void PrepareNew(const QString &BuTask);
  // A backup on a local or network path (the task editor's command).
  void PrepareDir(const QString &BuTask, const QString &ASource, const QString &ABase,
                  const QString &ADest, const QString &DriveId, qint32 DestMode, bool UnComp);
  // A backup on an FTP server.
  void PrepareFtp(const TFtpParams &AFtpPar, const QString &BuTask, const QString &ADest,
                  const QString &DriveId);
  // A task file; false when it cannot be read.
  bool PrepareTask(const QString &VerFile);

  // --- controls ---
  QRadioButton *rbSeparate, *rbZipPerDir, *rbSingleZip;
  QRadioButton *rbLocal, *rbFtp;
  QComboBox *cbSource;
  QLineEdit *edtFtp;
  QPushButton *btSource;
  QRadioButton *rbtOrigin, *rbtSelect;
  QComboBox *cbDest;
  QPushButton *btDest, *bbtDriveId;
  QCheckBox *UnpackCB, *cbDecrypt;
  QPushButton *btnPassword;
  TFileAgeBox *gbAge;

 protected:
  bool ReadTask(const QString &FileName, QString &Error) override;
  void PutBackOwnSettings() override;
  void ReadOwnState(const TMemIniFile &Ini) override;
  QList<QPair<QComboBox *, QString>> HistoryBoxes() const override;
  QPair<QString, QString> FilterTitles() const override;
  void AdjustSecCopies() override;
  QComboBox *LocationBox() const override { return cbSource; }
  void Closed() override;

 private:
  void SetSourceKind(bool Ftp);
  void UpdateTargetState();
  void ShowPassword();
  void SelectSource();
  void SelectDest();
  // A location for the window's start: volume-label paths resolved.
  void PrepareCommon(const QString &BuTask, const QString &DriveId);
};

using TVerifyForm = TVerifyDialog;
