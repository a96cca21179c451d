#pragma once

#include "DialogParts.h"

#include <QHash>
#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class IconButton;
class TSvgIconList;

// Edits one directory of a backup task: typed, with placeholders inserted
// from the placeholder dialog, or chosen in the folder dialog.
class PlaceholderDirDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit PlaceholderDirDialog(QWidget *parent = nullptr);

  // Opens at APos (not above it) with the explanation ACaption (none when
  // empty: the form is shorter by its line). True on OK, and Dir then holds
  // the path as typed, placeholders unexpanded; Cancel leaves Dir alone.
  bool Execute(QPoint APos, const QString &ACaption, QString &Dir);

  // "Insert placeholder": a path placeholder replaces the selection (or is
  // inserted at the caret).
  void bbPlaceholderClick();
  // "Select directory": the folder dialog at the nearest existing folder of
  // the expanded path; the chosen folder replaces the whole text.
  void bbDirModeClick();

  QLineEdit *edFolder;
  QLabel *laHint;
  IconButton *bbPlaceholder;
  IconButton *bbDirMode;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 protected:
  void showEvent(QShowEvent *e) override;
  bool ShowHintKey(QKeyEvent *e) override;

 private:
  int dh = 0;
  // The hints of the controls, also while tool tips are switched off.
  QHash<QWidget *, QString> FHints;
};
// The name it was known by.
using TPhDirDialog = PlaceholderDirDialog;

bool ShowPhDirDialog(QPoint APos, const QString &ACaption, QString &Dir);
