#pragma once

#include "DialogTypes.h"
#include "WinUtils.h"

#include <QDialog>
#include <QPoint>
#include <QString>

class QLabel;
class QKeyEvent;
class QTimer;
class IconButton;
class TSvgIconList;

// The one message box of the suite: an icon, a text and up to three
// buttons, or, without buttons, a pop-up that closes by itself. Caption and
// text travel in one string: the caption, "|", the text.

enum TMsgDialogType : uint8_t {
  mdtInformation = 0,
  mdtWarning = 1,
  mdtError = 2,
  mdtConfirm = 3,
  mdtConfirmError = 4,
  mdtConfirmRetry = 5,
  mdtConfirmCancel = 6,
  mdtConfirmYesNo = 7,
  mdtCustom = 8,
};

class TShowMsgDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TShowMsgDialog(QWidget *parent = nullptr);
  ~TShowMsgDialog() override;

  // Shows the box modally; the result is the modal result (mrNone at once
  // for an empty AHint).
  int Execute(QPoint APos, const QString &AHint, int Delay, TMsgDialogType DlgType,
              uint8_t DefaultButton, TDefaultMonitor AMonitor);

  QLabel *imgIcon;
  QLabel *stInfo;
  IconButton *btLeft;
  IconButton *btCenter;
  IconButton *btClose;
  QTimer *Timer;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlIcons;

  bool RunTimer = false;
  TMsgDialogType FDlgType = mdtInformation;
  QString FCaption;

 protected:
  void showEvent(QShowEvent *e) override;
  void reject() override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void FormShowLayout();
  bool keyPreview(QKeyEvent *k);
};

int ShowMessageDialog(QPoint APos, const QString &AHint, int Delay, TMsgDialogType DlgType,
                      uint8_t DefaultButton, TDefaultMonitor AMonitor);
int ShowTypedMsg(const QString &AHint, TMsgDialogType DlgType);
int ShowErrorMsg(const QString &AHint, int Delay = 0);
int ShowErrorMsgAt(QPoint APos, const QString &AHint, TDefaultMonitor AMonitor = dmActiveForm);
int ShowInfoMsg(const QString &AHint, int Delay = 0);
int ShowInfoMsgAt(QPoint APos, const QString &AHint, TDefaultMonitor AMonitor = dmActiveForm);
bool ConfirmMsg(const QString &AHint);
bool ConfirmMsgAt(QPoint APos, const QString &AHint, uint8_t DefaultButton = mbYes,
                  TDefaultMonitor AMonitor = dmActiveForm);
// True when the user chose "Cancel" or closed the box otherwise.
bool ConfirmCancelMsg(const QString &AHint);
bool ConfirmErrorMsgAt(QPoint APos, const QString &AHint, uint8_t DefaultButton = mbYes,
                       TDefaultMonitor AMonitor = dmActiveForm);
bool ConfirmRetryMsg(const QString &AHint);
bool ConfirmRetryMsgAt(QPoint APos, const QString &AHint, uint8_t DefaultButton = mbYes,
                       TDefaultMonitor AMonitor = dmActiveForm);
// mrYes, mrNo or mrCancel.
int ConfirmYesNoMsgAt(QPoint APos, const QString &AHint, uint8_t DefaultButton = mbYes,
                      TDefaultMonitor AMonitor = dmActiveForm);

// F11 in a dialog: shows the tool tip of the focused control in a
// self-closing pop-up. True when Key was F11 (handled).
bool ShowFocusedHint(QWidget *Form, QKeyEvent *Key);
