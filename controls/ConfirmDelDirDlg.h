#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QCheckBox;
class QLabel;
class IconButton;
class TSvgIconList;

// Asks before a source directory leaves a backup task, and whether the files
// backed up from it go as well.
class TConfirmDelDirDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TConfirmDelDirDialog(QWidget *parent = nullptr);

  // mrCancel for "No" or Esc; mrYes: remove and delete the backed-up files;
  // mrOk (box never clicked) or mrNo: remove and keep them.
  int Execute(QPoint APos, const QString &SDir, const QString &DDir);

  QLabel *imgQMark;
  QLabel *laCaption;
  QLabel *laSDir;
  QLabel *laMsg;
  QLabel *laDDir;
  QCheckBox *cbConfirm;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlIcons;

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void ShowDirs();

  QString FSDir;
  QString FDDir;
};

int ConfirmRemoveDir(QPoint APos, const QString &SDir, const QString &DDir);
