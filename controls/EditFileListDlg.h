#pragma once

#include "BackupConsts.h"
#include "DialogParts.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QFileDialog;
class QGroupBox;
class QLabel;
class QListWidget;
class IconButton;
class TSvgIconList;

// What the file list editor offers.
enum TEditOption : qint32 { eoAdd = 0, eoDelete = 1, eoEdit = 2, eoOrder = 3 };
using TEditOptions = TEnumSet<TEditOption>;

// Edits a list of file names; files are added and replaced through a
// file-open dialog. Names below the base directory are kept relative to it;
// names with a blank or a comma are quoted.
class TEditFileListDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TEditFileListDialog(QWidget *parent = nullptr);

  // Prompt: the kind of item for the open dialog's title ("Add %s",
  // "Replace %s"); Dir: the base directory; Ext: the open dialog's filter
  // in the form "Description|*.ext|Description|*.ext2". True on OK, SList
  // then holds the edited entries.
  bool Execute(QPoint APos, const QString &Title, const QString &Desc, const QString &Prompt,
               const QString &Dir, const QString &Ext, QStringList &SList, TEditOptions Options);

  QLabel *lbDesc;
  QListWidget *lbxStringList;
  QGroupBox *gbxMove;
  IconButton *UpBtn;
  IconButton *DownBtn;
  IconButton *btnAdd;
  IconButton *btnEdit;
  IconButton *btnDelete;
  IconButton *btnDelAll;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  QFileDialog *OpenDialog;
  TSvgIconList *imlGlyphs;

 private:
  void btnAddClick();
  void btnEditClick();
  void btnDeleteClick();
  void btnDelAllClick();
  // Runs the open dialog; the chosen files as list entries.
  QStringList ChooseFiles(const QString &TitleFormat, bool Multi);

  QString FPrompt;
  QString FPath;
  QString FExt;
};

bool EditFileList(QPoint APos, const QString &Title, const QString &Desc, const QString &Prompt,
                  const QString &Dir, const QString &Ext, QStringList &SList, TEditOptions Options);

// The class library's filter form "Text|*.a;*.b|Text2|*.c" as the name
// filters of a file dialog ("Text (*.a *.b)").
QStringList FileDialogNameFilters(const QString &Filter);
