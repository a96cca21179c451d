#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class IconButton;
class TSvgIconList;
class TTextFilter;

// Picks single files of one directory into a name filter: the files to
// back up, or (inverted) the files to leave out.
class TSelectFilesDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TSelectFilesDialog(QWidget *parent = nullptr);

  // A point with a negative coordinate centres the form on the main form.
  // True on OK: the filter's text is the chosen names joined by "|", its
  // mode fmExclude when inverted, else fmInclude; the regular-expression
  // switch stays. For a mask filter, characters that masks read as
  // wildcards ("[", "*", "?", a leading "!" or "+") are written so that the
  // mask matches exactly the chosen name.
  bool Execute(QPoint APos, const QString &Dir, TTextFilter &AFilter);

  QLabel *laPath;
  QLineEdit *lePath;
  QLabel *Label1;
  QListWidget *lbFiles;
  QLabel *Label2;
  QListWidget *FileListBox;
  IconButton *btnAdd;
  IconButton *btnRemove;
  QCheckBox *cbInvert;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 protected:
  bool ShowHintKey(QKeyEvent *e) override;

 private:
  void btnAddClick();
  void btnRemoveClick();
};

bool SelectFilesAt(QPoint APos, const QString &Dir, TTextFilter &AFilter);
bool SelectFiles(const QString &Dir, TTextFilter &AFilter);

// A file name as a mask that matches exactly that name, and back.
QString FileNameToMask(const QString &Name);
QString MaskToFileName(const QString &Mask);
