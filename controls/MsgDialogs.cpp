/*
 * Shows message boxes at a given position and translates between the program's button and result
 * numbers and those of QMessageBox. ShowPosMessageDialog does the work for fixed button sets, and
 * the smaller functions fill in its arguments; CustomButtonsDlg builds its own box because its
 * buttons are known only by their texts. Both first ask DialogRecorded: if it says yes, no box is
 * built, and the texts, the buttons and the answer for Enter go to RecordDialog, whose number
 * becomes the result. The two branches have to agree on what each button returns.
 */
#include "MsgDialogs.h"

#include "DialogRecord.h"
#include "Translation.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

namespace {

// One row ties a button of the program to its Qt counterpart and to the modal result it yields.
struct ButtonInfo {
  TMsgDlgBtn btn;
  QMessageBox::StandardButton standard;
  int result;
};
// The rows must stand in the order of the TMsgDlgBtn values, because the recorded branch uses
// kButtons[esc] to look up a row by button. Qt has no plain "All" button, so that row holds
// NoButton and gets a button made by hand.
const ButtonInfo kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbAll, QMessageBox::NoButton, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrHelp},
    {mbClose, QMessageBox::Close, mrClose},
};

QString standardTitle(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return _("Warning");
    case mtError: return _("Error");
    case mtInformation: return _("Information");
    case mtConfirmation: return _("Confirm");
    // Types without a title of their own show the program's display name.
    default: return QGuiApplication::applicationDisplayName();
  }
}

QMessageBox::Icon iconOf(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int ShowPosMessageDialog(const QString &ATitle, const QString &AText, TMsgDlgType DlgType,
                         TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton, QPoint APos, int Delay,
                         TDefaultMonitor AMonitor) {
  // Only the first bar separates: "Backup|a|b" gives the caption "Backup" and the message "a|b".
  // Without a bar the whole text is the message.
  const int bar = int(AText.indexOf(QLatin1Char('|')));
  QString caption = bar >= 0 ? AText.left(bar) : QString();
  const QString message = bar >= 0 ? AText.mid(bar + 1) : AText;
  // A given title wins over the caption in the text, but the part before the bar stays cut off
  // from the message.
  if (!ATitle.isEmpty()) caption = ATitle;

  if (DialogRecorded()) {
    static const char *const names[] = {"yes",    "no",  "ok",      "cancel",   "abort", "retry",
                                        "ignore", "all", "notoall", "yestoall", "help",  "close"};
    static const char *const types[] = {"warning", "error", "information", "confirmation",
                                        "custom"};
    QList<TDialogButton> offered;
    // Enter presses the default button; without one the box is closed,
    // which presses the escape button (Cancel, else No, else OK).
    int enter = 0;
    for (const ButtonInfo &b : kButtons)
      if (Buttons & MsgDlgButton(b.btn)) {
        // The names array is indexed by the button value, so its order has to follow TMsgDlgBtn
        // too.
        offered.append({QLatin1String(names[b.btn]), b.result});
        if (b.btn == DefaultButton) enter = b.result;
      }
    for (TMsgDlgBtn esc : {mbCancel, mbNo, mbOK})
      if (enter == 0 && (Buttons & MsgDlgButton(esc))) enter = kButtons[esc].result;
    // Keeps to what the real box returns: a timed box that nobody answers ends with mrOk, and a
    // box without a matching button with mrCancel.
    if (enter == 0 || Delay > 0) enter = Delay > 0 ? mrOk : mrCancel;
    return RecordDialog(QLatin1String(types[qMin<int>(DlgType, mtCustom)]),
                        caption.isEmpty() ? standardTitle(DlgType) : caption, message, offered,
                        enter);
  }

  QMessageBox box(iconOf(DlgType), caption.isEmpty() ? standardTitle(DlgType) : caption, message);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setTextFormat(Qt::PlainText);
  // Maps each created button to its modal result, for reading the answer; the second map finds a
  // button by its TMsgDlgBtn value, for choosing the escape button.
  QHash<QAbstractButton *, int> results;
  QHash<int, QAbstractButton *> byButton;
  for (const ButtonInfo &b : kButtons) {
    if (!(Buttons & MsgDlgButton(b.btn))) continue;
    QAbstractButton *button = b.standard != QMessageBox::NoButton
                                  ? static_cast<QAbstractButton *>(box.addButton(b.standard))
                                  : box.addButton(_("&All"), QMessageBox::AcceptRole);
    results.insert(button, b.result);
    byButton.insert(b.btn, button);
    // A DefaultButton that is not among Buttons never matches here, and Qt then picks the default
    // itself.
    if (b.btn == DefaultButton) box.setDefaultButton(qobject_cast<QPushButton *>(button));
  }
  // Esc: Cancel, else No, else OK, as the standard dialog chooses.
  for (TMsgDlgBtn esc : {mbCancel, mbNo, mbOK})
    if (QAbstractButton *b = byButton.value(esc)) {
      box.setEscapeButton(b);
      break;
    }
  if (!caption.isEmpty()) {
    const int w = box.fontMetrics().horizontalAdvance(caption) + 50;
    box.setMinimumWidth(w);
  }
  SetDefaultMonitor(&box, AMonitor);
  box.adjustSize();
  PlaceForm(&box, APos, false);

  if (Delay <= 0) {
    box.exec();
    return results.value(box.clickedButton(), mrCancel);
  }
  QPointer<QMessageBox> guard(&box);
  // The timed box is not modal, so show returns at once and the loop below can count the time. The
  // program's other windows go on handling events meanwhile, so callers must be ready for their
  // own code to run during the wait.
  box.setModal(false);
  box.show();
  // Ten rounds of 100 ms make a second: Delay 3 gives 30 rounds, plus the time the events take. A
  // click is noticed up to 100 ms late.
  for (int i = 0; i < Delay * 10 && guard && !box.clickedButton(); ++i) {
    QCoreApplication::processEvents();
    if (box.clickedButton()) break;
    QThread::msleep(100);
  }
  // Picks up a click made during the last sleep, before the box counts as unanswered.
  QCoreApplication::processEvents();
  if (box.clickedButton()) return results.value(box.clickedButton(), mrCancel);
  box.close();
  return mrOk;
}

int PosMessageDlg(const QString &ATitle, const QString &AText, TMsgDlgType DlgType,
                  TMsgDlgButtons Buttons, QPoint APos, int Delay, TDefaultMonitor AMonitor) {
  // mbRetry is also handed on when Buttons lack it; it then matches no button and sets no default.
  const TMsgDlgBtn def = (Buttons & MsgDlgButton(mbOK))    ? mbOK
                         : (Buttons & MsgDlgButton(mbYes)) ? mbYes
                                                           : mbRetry;
  return ShowPosMessageDialog(ATitle, AText, DlgType, Buttons, def, APos, Delay, AMonitor);
}

int PosErrorDialog(QPoint APos, const QString &ATitle, const QString &AText,
                   TDefaultMonitor AMonitor) {
  return PosMessageDlg(ATitle, AText, mtError, MsgDlgButton(mbOK), APos, 0, AMonitor);
}

int ErrorDialog(const QString &ATitle, const QString &AText, TDefaultMonitor AMonitor) {
  return PosErrorDialog(QPoint(-1, -1), ATitle, AText, AMonitor);
}

// The whole of AText is the message here; a bar in it has no special meaning.
int CustomButtonsDlg(const QString &ACaption, const QString &AText, TMsgDlgType DlgType,
                     const QStringList &Texts, QPoint APos, TDefaultMonitor AMonitor) {
  const QString caption = ACaption.isEmpty() ? standardTitle(DlgType) : ACaption;
  if (DialogRecorded()) {
    static const char *const types[] = {"warning", "error", "information", "confirmation",
                                        "custom"};
    QList<TDialogButton> offered;
    // Buttons are numbered from 1 because 0 stands for cancel, and the subtraction below turns
    // that into the index. With "&Keep" and "&Delete", "delete" is 2 and returns 1, while cancel
    // is 0 and returns -1.
    for (qsizetype i = 0; i < Texts.size(); ++i)
      offered.append({QString(Texts[i]).remove(u'&').toLower(), int(i) + 1});
    offered.append({QStringLiteral("cancel"), 0});
    // A word that names no button closes the box: no choice.
    return RecordDialog(QLatin1String(types[qMin<int>(DlgType, mtCustom)]), caption, AText, offered,
                        0) -
           1;
  }
  QMessageBox box(iconOf(DlgType), caption, AText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setTextFormat(Qt::PlainText);
  QList<QAbstractButton *> buttons;
  // The list keeps the order of Texts however the platform arranges the buttons on screen, so the
  // index found at the end is the caller's index.
  for (const QString &text : Texts) buttons << box.addButton(text, QMessageBox::AcceptRole);
  if (!buttons.isEmpty()) box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
  // Closing the box without a choice has a button of its own: a message box
  // that no key and no close button can end would hold the caller forever.
  box.setEscapeButton(box.addButton(QMessageBox::Cancel));
  SetDefaultMonitor(&box, AMonitor);
  box.adjustSize();
  PlaceForm(&box, APos, false);
  box.exec();
  // The Cancel button is not in the list, so indexOf gives -1 for it.
  return int(buttons.indexOf(box.clickedButton()));
}
