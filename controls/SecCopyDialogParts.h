#pragma once

// What the three security-copy dialogs (SuffixDlg, SyncSuffixDlg,
// SecCopyInclusionDlg) share: the frame with its help page, F11 hints that
// work with tool tips switched off, and the buttons that insert the
// placeholders of suffixes.

#include "BackupConsts.h"
#include "DialogParts.h"

#include <QAbstractButton>
#include <QHash>
#include <QRadioButton>
#include <QString>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class IconButton;
class TSvgIconList;

// The three placeholder buttons of one edit: file (or directory) date,
// backup date, backup time. Each appends its placeholder to the edit, puts
// the focus on it and the caret at the end.
struct TPlaceholderButtons {
  QToolButton *FDate = nullptr;
  QToolButton *BDate = nullptr;
  QToolButton *BTime = nullptr;

  void SetVisible(bool Visible);
};

// Where security copies go: the four choices, the name of the copy
// directory (an editable prefix beside the read-only directory suffix of the
// program) and "Separated by drive".
struct TLocationGroup {
  QGroupBox *Box = nullptr;
  QVBoxLayout *Layout = nullptr;
  QRadioButton *rbNone = nullptr;  // "Leave in original directory"
  QRadioButton *rbSubDir = nullptr;
  QRadioButton *rbSepDir = nullptr;
  QRadioButton *rbRootDir = nullptr;
  QLabel *lbPrefix = nullptr;
  QLineEdit *edPrefix = nullptr;
  QLineEdit *edDirSuffix = nullptr;  // read-only
  QCheckBox *cbDrive = nullptr;

  // The button of Mode (both root modes: the root choice; anything unknown:
  // in place).
  void Check(TSecDirMode Mode);
  // sdNone, sdSubDir, sdSepDir or sdRootDir by the buttons.
  TSecDirMode Chosen() const;
  void ShowDirectoryName(bool Show);
};

class SecCopyDialogBase : public TModalForm {
  Q_OBJECT
 public:
  IconButton *HelpBtn;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 protected:
  // HelpTopic: the page of the help that the help button and F1 open.
  SecCopyDialogBase(QWidget *parent, const char *Name, const QString &HelpTopic);

  // The control's tool tip, also shown by F11 while tool tips are off.
  void SetHint(QWidget *Control, const QString &Hint);
  // F11 on an edit without hint shows this text (the label of the edit).
  void SetLabelHint(QLineEdit *Edit, const QString &Label);
  // Three placeholder buttons appended to Row for Edit; NamePrefix + "FDate",
  // "BDate", "BTime" are their object names. FDateHint is the hint of the
  // first one (the file or directory date).
  TPlaceholderButtons AddPlaceholderButtons(QWidget *Parent, QHBoxLayout *Row, QLineEdit *Edit,
                                            const char *NamePrefix, const QString &FDateHint);
  // The location group titled Title; every choice calls OnClick when clicked.
  // Extra check boxes go into its Layout before cbDrive.
  template <typename F>
  TLocationGroup AddLocationGroup(QBoxLayout *Layout, const QString &Title, F OnClick) {
    TLocationGroup g = NewLocationGroup(Layout, Title);
    for (QRadioButton *b : {g.rbNone, g.rbSubDir, g.rbSepDir, g.rbRootDir})
      connect(b, &QAbstractButton::clicked, this, OnClick);
    return g;
  }
  // Help, then OK and Cancel at the right, in a row appended to Layout.
  void AddButtonRow(QBoxLayout *Layout);

  void showEvent(QShowEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool ShowHintKey(QKeyEvent *e) override;

 private:
  TLocationGroup NewLocationGroup(QBoxLayout *Layout, const QString &Title);
  QString HintOf(QWidget *Focused) const;

  QString FHelpTopic;
  QHash<QWidget *, QString> FHints;
  QHash<QWidget *, QString> FLabels;
};
