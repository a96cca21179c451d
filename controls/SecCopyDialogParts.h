#pragma once

// What the three security-copy dialogs (SuffixDlg, SyncSuffixDlg,
// SecCopyInclusionDlg) share: the frame with its help page, F11 hints that
// work with tool tips switched off, and the buttons that insert the
// placeholders of suffixes.

#include "DialogParts.h"

#include <QHash>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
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
  // Help, then OK and Cancel at the right, in a row appended to Layout.
  void AddButtonRow(QBoxLayout *Layout);

  void showEvent(QShowEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool ShowHintKey(QKeyEvent *e) override;

 private:
  QString HintOf(QWidget *Focused) const;

  QString FHelpTopic;
  QHash<QWidget *, QString> FHints;
  QHash<QWidget *, QString> FLabels;
};
