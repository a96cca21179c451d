#pragma once

// The question before automatic backups started from the notification
// icon's menu: back up only, back up then standby, back up then hibernate,
// or cancel.

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class IconButton;
class TSvgIconList;

class TStartBackupDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TStartBackupDialog(QWidget *parent = nullptr);

  // Placed with its bottom-right corner 20 pixels above and left of Pos
  // (kept 10 pixels inside the work area at the top and the left). The
  // answer: mrOk (backup), mrYes (then standby), mrNo (then hibernate),
  // mrCancel (Cancel or the window closed).
  int Execute(QPoint Pos, const QString &TaskName);

  // The place Execute gives the dialog for Pos in a work area.
  static QPoint PlaceFor(QPoint Pos, QSize Size, const QRect &WorkArea);

  IconButton *bbBackup;
  IconButton *bbStandby;
  IconButton *bbHibernate;
  IconButton *bbCancel;
  TSvgIconList *imlGlyphs;
};
using TStartImmDialog = TStartBackupDialog;

int ShowStartImmDialog(QPoint Pos, const QString &TaskName);
