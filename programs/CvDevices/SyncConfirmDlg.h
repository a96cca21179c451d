#pragma once

// The confirmation of a synchronisation: the backup files that the device
// no longer has, by folder, each ticked; the user unticks what is to stay.
// It reads and writes the selection of the file transfer list that the
// synchronisation built (DeviceBackupSync.h).

#include "DialogParts.h"

#include <QString>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class IconButton;
class TFileTransferList;
class TSvgIconList;

class TSyncConfirmDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TSyncConfirmDialog(QWidget *parent = nullptr);

  // Shows the folders and files of List below the texts; true when
  // confirmed, the ticks then in the list's selection.
  bool Execute(TFileTransferList &List, const QString &Destination, const QString &Text);

  QLabel *lbDest;
  QLabel *lbText;
  QTreeWidget *tvFiles;
  QLabel *lbCount;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 private:
  void ShowCount();
  int CheckedCount() const;
};

// The dialog on Parent; true when the user confirms the deletion.
bool ConfirmSyncList(QWidget *Parent, TFileTransferList &List, const QString &Destination,
                     const QString &Text);
