#pragma once

// The window "Mail delivery status": the outcome of a test mail, with the
// SMTP protocol log to view or delete.

#include "ShowMessageDlg.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class IconButton;
class TSvgIconList;

class TMailTestDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TMailTestDialog(QWidget *parent = nullptr);

  // Shows AText modally with the icon of DlgType (none for mdtCustom);
  // ALogFile is the protocol log that "Show" and "Delete" work on. Always
  // true.
  bool Execute(const QString &AText, const QString &ALogFile, TMsgDialogType DlgType);

  QLabel *imgIcon;
  QLabel *stInfo;
  QGroupBox *gbLog;
  IconButton *btnShow;
  IconButton *btnDelete;
  IconButton *OKBtn;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlIcons;
  // The log file.
  QString lfn;

 private:
  void btnShowClick();
  void btnDeleteClick();
};
using TMailStatusDialog = TMailTestDialog;

// Shows AText in the program's status window (created at the first call and
// kept).
void ShowMailStatus(const QString &AText, const QString &ALogFile, TMsgDialogType DlgType);
// The status window, once ShowMailStatus made it (for tests); null before.
TMailTestDialog *MailStatusWindow();
