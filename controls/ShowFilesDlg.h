#pragma once

#include "DialogParts.h"

#include <QString>

class QLabel;
class QTreeWidgetItem;
class IconButton;
class TShellListView;
class TSvgIconList;

// The contents of one directory: its folders and files. Folders open with a
// double click; "One directory up" goes back, never above the directory the
// view started at.
class TShowFilesDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TShowFilesDialog(QWidget *parent = nullptr);

  // Shows Dir modally (an empty title: "Show files"); a directory that does
  // not exist is reported instead.
  void Show(const QString &ATitle, const QString &Dir);

  // The folder shown now.
  QString CurrentDir() const;

  void btnDirUpClick();
  // Opens the folder of a row (files are left alone).
  void lvFilesDblClick(QTreeWidgetItem *Item);

  QLabel *pnTop;
  TShellListView *lvFiles;
  IconButton *OKBtn;
  IconButton *btnDirUp;
  TSvgIconList *imlGlyphs;

 protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;

 private:
  void ShowFolder(const QString &Dir);

  QString RootName;
};

void ShowDirectoryFiles(const QString &ATitle, const QString &Dir);
