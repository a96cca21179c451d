#pragma once

#include "BackupConsts.h"
#include "SecCopyDialogParts.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;

// Where the backup goes, as far as security copies care: a local or network
// folder, an FTP server, or one zip archive.
enum TBakOptions { boDefault, boFTP, boZip };

// How a backup keeps the destination files it replaces: the suffix of the
// renamed file (placeholders or a version count), where the copies go, and
// how long and how many of them are kept. Opened from the task editor.
class TSuffixDialog : public SecCopyDialogBase {
  Q_OBJECT
 public:
  explicit TSuffixDialog(QWidget *parent = nullptr);

  // True on OK, and BakSec then holds the settings; Cancel leaves BakSec
  // exactly as it was. SepDrives: the destination is separated by drives.
  bool Execute(TBakOptions Options, bool SepDrives, TSecSettings &BakSec);

  QGroupBox *gbFile;
  QLineEdit *edSuffix;
  TPlaceholderButtons Placeholders;
  TLocationGroup Location;  // its directory suffix: the task's (the program's)
  QCheckBox *cbDate;        // "Separated by backup date"
  QGroupBox *gbAge;
  QSpinBox *speAge;
  QGroupBox *gbHistory;
  QSpinBox *speMaxHist;
  QSpinBox *speMinHist;

 public slots:
  void done(int r) override;

 private:
  // The record in the controls, before any reaction to changes.
  void ShowSettings(const TSecSettings &sec);
  void LocationClick();
  void DateClick();
  void SuffixChange();
  void UpdatePlaceholders();
  void MaxHistChange();
  void UpdateMinHist();
  bool Accepted();

  TBakOptions FOptions = boDefault;
  bool FSepDrives = false;
  TSecSettings *FBakSec = nullptr;
};

bool ExecuteSuffixDialog(TBakOptions Options, bool SepDrives, TSecSettings &BakSec);
