#pragma once

#include "DialogTypes.h"
#include "WinUtils.h"

#include <QPoint>
#include <QString>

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
// Centred on the main form.
int ErrorDialog(const QString &ATitle, const QString &AText, TDefaultMonitor AMonitor);
