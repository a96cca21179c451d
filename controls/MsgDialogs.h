#pragma once

#include "DialogTypes.h"
#include "WinUtils.h"

#include <QPoint>
#include <QString>
#include <QStringList>

// Message boxes built from the standard message dialog: caption and message
// in one text separated by "|", placed at a screen position on a chosen
// monitor, optionally closing by themselves after Delay seconds (then mrOk
// when nobody answered). Each returns the modal result.

int ShowPosMessageDialog(const QString &ATitle, const QString &AText, TMsgDlgType DlgType,
                         TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton, QPoint APos, int Delay,
                         TDefaultMonitor AMonitor);
// The default button is mbOK when Buttons hold it, else mbYes when they hold
// it, else mbRetry.
int PosMessageDlg(const QString &ATitle, const QString &AText, TMsgDlgType DlgType,
                  TMsgDlgButtons Buttons, QPoint APos, int Delay, TDefaultMonitor AMonitor);
int PosErrorDialog(QPoint APos, const QString &ATitle, const QString &AText,
                   TDefaultMonitor AMonitor);
// A box with buttons of its own (Texts, in order, the first the default)
// and Cancel: the index of the button pressed, or -1 when the box was
// closed without a choice (Cancel, Escape, the window's close button).
// Recorded boxes name their buttons by their texts in lower case without
// "&", and "cancel".
int CustomButtonsDlg(const QString &ACaption, const QString &AText, TMsgDlgType DlgType,
                     const QStringList &Texts, QPoint APos, TDefaultMonitor AMonitor);
// Centred on the main form.
int ErrorDialog(const QString &ATitle, const QString &AText, TDefaultMonitor AMonitor);
