#pragma once

#include "DialogParts.h"

#include <QString>

class QCheckBox;
class QLabel;
class IconButton;
class TSvgIconList;

// Asks before a task deletes the files at the source after the backup, and
// whether empty directories at the source go as well.
class TConfirmDeleteDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TConfirmDeleteDialog(QWidget *parent = nullptr);

  // Bit 1 of DelDirs: delete empty subdirectories; bit 2: empty root
  // directories. Only OK writes DelDirs.
  bool Execute(const QString &Title, qint32 &DelDirs);

  QLabel *imConfirm;
  QLabel *laHint;
  QLabel *laConf;
  QCheckBox *cbDeleteDirs;
  QCheckBox *cbDelRootDir;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlIcons;
};

bool ConfirmSourceDelete(const QString &Title, qint32 &DelDirs);
