#pragma once

// "Select external programs": the program that shows a file and the program
// that compares two files, with its command-line options. The confirmation
// lists of restore and clean-up open it and keep the three values.

#include "DialogParts.h"

#include <QString>

class QLineEdit;
class IconButton;
class TSvgIconList;

class TExternalViewerDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TExternalViewerDialog(QWidget *parent = nullptr);

  // True on OK: the three values hold the edited texts; else unchanged.
  bool Execute(QString &ViewProg, QString &CompProg, QString &CompOpt);

  // The comparison program chosen in the file dialog: "/e /x /s /u /wl
  // /wr" become its options when its path names WinMerge (which takes
  // them), other programs start with none.
  void SetCompareProgram(const QString &FileName);

  QLineEdit *edViewer;
  QLineEdit *edCompare;
  QLineEdit *edOptions;
  IconButton *btViewer;
  IconButton *btCompare;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 private:
  void btViewerClick();
  void btCompareClick();
  // The file dialog starts at Current, else at Proposal (selected), else in
  // the programs folder.
  QString SelectProgram(const QString &Current, const QString &Title, const QString &Proposal);
};

// The first comparison program of the desktop that is installed (Meld,
// KDiff3, Kompare, Diffuse): the file dialog proposes it. Empty when none
// is; nothing is ever set without the user's choice.
QString InstalledCompareProgram();

bool ShowExternalViewerDialog(QString &ViewProg, QString &CompProg, QString &CompOpt);
