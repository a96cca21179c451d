#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QCheckBox;
class QGroupBox;
class IconButton;
class TSvgIconList;

// Chooses the errors after which the follow-up action of a run (shut down,
// standby, ...) is not taken. Bits of the mask: 1 task file not found,
// 2 destination not accessible, 4 source directory not found, 8 invalid task
// configuration, 16 other errors during backup.
class TErrorActionDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TErrorActionDialog(QWidget *parent = nullptr);

  // SubAction: caption of the action. Only OK writes CheckMask.
  bool Execute(QPoint APos, const QString &SubAction, qint32 &CheckMask);

  QGroupBox *gbSettings;
  QCheckBox *cbErr1;
  QCheckBox *cbErr2;
  QCheckBox *cbErr4;
  QCheckBox *cbErr8;
  QCheckBox *cbErr16;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 private:
  QList<QCheckBox *> Boxes() const { return {cbErr1, cbErr2, cbErr4, cbErr8, cbErr16}; }
};

bool SelectErrorActions(QPoint APos, const QString &SubAction, qint32 &CheckMask);
