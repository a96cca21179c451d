#pragma once

#include "BackupConsts.h"
#include "DialogParts.h"

#include <QList>
#include <QPair>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeView;
class IconButton;
class TPreviewModel;
class TSvgIconList;

// The preview of what a source-directory entry of a backup task selects: the
// directories and files the task editor's scan found, with the directories
// that are left out.

enum TPreviewOption : qint32 {
  poExclude,   // the list shows what is not backed up
  poNotEmpty,  // start with "Only not empty"
  poNoDirSel,  // no directory choice; only directories that hold files
  poShowCrTm,  // creation instead of modification times
};
using TPreviewOptions = TEnumSet<TPreviewOption>;

// The entries in the order shown; the first character of a text gives its
// kind: "*" a directory of the selection (the number is its count of files
// in the list, 0 = empty), "#" a directory left out (number unused), any
// other character a file: name, time text and size text separated by "|"
// (number unused).
using TPreviewList = QList<QPair<QString, qint32>>;

class TShowFilePreview : public TModalForm {
  Q_OBJECT
 public:
  explicit TShowFilePreview(QWidget *parent = nullptr);
  // Writes the geometry back to the settings file given to Init.
  ~TShowFilePreview() override;

  // Only the first call with a non-empty name counts: reads the geometry
  // from its section "Preview".
  void Init(const QString &AIniName);
  // Shows the list modally. AFL must stay unchanged while it is shown.
  void Execute(const QString &ATitle, const QString &Base, const QString &Hint,
               TPreviewOptions AOptions, const TPreviewList &AFL);

  // "Find": the search starts at the top.
  void btSearchClick();
  // "Find next": the next visible row whose name matches the search text
  // (a text without "*" or "?" matches anywhere in the name, ignoring
  // case); "No more matches found!" when there is none.
  void btSearchNextClick();

  // Visible rows and the entry behind each.
  int FileCount() const { return FFileCount; }
  int EntryOfRow(int Row) const { return FileIndex.value(Row, -1); }

  QLabel *lblBase;
  QTreeView *lvwFiles;
  QLabel *lblHint1;
  QGroupBox *rgDirs;
  QButtonGroup *rgDirsButtons;  // 0 "All", 1 "Only selected", 2 "Only not empty"
  QLabel *lblSearch;
  QLineEdit *edSearch;
  IconButton *btSearch;
  IconButton *btSearchNext;
  IconButton *OKBtn;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlSmall;

 protected:
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  friend class TPreviewModel;
  void BuildRows(int Row);

  QString FIniName;
  const TPreviewList *FileList = nullptr;
  QList<int> FileIndex;
  int FindIndex = 0;
  int FFileCount = 0;
  bool ShowCrTm = false;
  bool Exclude = false;
  TPreviewModel *FModel;
};

// Creates the preview, reads its geometry from the program's settings file,
// shows it and frees it.
void PreviewBackupFiles(const QString &ATitle, const QString &Base, const QString &Hint,
                        TPreviewOptions AOptions, const TPreviewList &AFL);
