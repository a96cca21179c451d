#pragma once

#include "BackupConsts.h"
#include "DialogParts.h"
#include "StringUtils.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class IconButton;
class TSvgIconList;

// What the list dialog offers.
enum TSelectOption : qint32 {
  soPrompt = 0,     // the "Prompt" button (result mrYes)
  soEdit = 1,       // entries may be added, changed and removed
  soOrder = 2,      // entries may be moved
  soMulti = 3,      // several entries may be selected
  soDelAll = 4,     // "Remove all"
  soNoConfirm = 5,  // no confirmation questions
};
using TSelectOptions = TEnumSet<TSelectOption>;

// Validates a new or changed entry.
using TCheckEntry = std::function<bool(const QString &)>;

// A list of strings from which the user picks one or several entries and
// which he may edit.
class TSelectFromListDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TSelectFromListDialog(QWidget *parent = nullptr);

  // The modal result: mrOk, mrCancel, or mrYes for "Prompt". Unless
  // cancelled: with soEdit SList receives the entries (converted by Convert);
  // AText := the selected entry (empty for none), with soMulti all selected
  // entries joined by "|". Default: the entries of "Default" as comma text.
  int Execute(QPoint APos, const QString &Title, const QString &Desc, const QString &Hint,
              TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default,
              QStringList &SList, QString &AText, bool ShowCancel, TCheckEntry CheckEntry);
  // Execute without conversion; true unless cancelled.
  bool Select(QPoint APos, const QString &Title, const QString &Desc, const QString &Hint,
              TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default,
              QStringList &SList, QString &AText, bool ShowCancel, TCheckEntry CheckEntry);
  // A delimited list (delimiter ADel, quote AQuote), sorted, to choose from.
  bool Select(QPoint APos, const QString &Title, const QString &Desc, const QString &Hint,
              int ACols, TTextChange Convert, const QString &Default, QString &ListText, QChar ADel,
              QChar AQuote);
  // With "Prompt" when Prompt is set; the modal result.
  int Select(QPoint APos, const QString &Title, const QString &Desc, const QString &Hint,
             bool Prompt, QStringList &SList, QString &AText);
  // Only shows the list.
  void Show(QPoint APos, const QString &Title, const QString &Desc, const QString &Hint, int ACols,
            QStringList &SList);

  QWidget *paList;
  QLabel *lbDesc;
  QListWidget *lbxStringList;
  QWidget *paEdit;
  QGroupBox *gbxEdit;
  IconButton *btnInsert;
  IconButton *btnDelete;
  IconButton *btnEdit;
  IconButton *btnDefault;
  IconButton *btnDelAll;
  QGroupBox *gbxMove;
  IconButton *UpBtn;
  IconButton *DownBtn;
  QLabel *lbHint;
  IconButton *OKBtn;
  IconButton *btnPrompt;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 private:
  void btnInsertClick();
  void btnEditClick();
  void EditEntryAt(QPoint Pos);
  void btnDeleteClick();
  void btnDelAllClick();
  void btnDefaultClick();
  void ListDoubleClick();
  bool Confirm(const QString &Question);
  bool Accepted(const QString &Text, QPoint ErrorPos);

  bool FEdit = false;
  int dist = 5;
  bool FNoConfirm = false;
  QString FText;
  QString DefDelimitedText;
  TCheckEntry FCheckEntry;
};

// The entry the programs use: with the cancel button, without validator.
bool SelectFromList(QPoint APos, const QString &Title, const QString &Desc, const QString &Hint,
                    TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default,
                    QStringList &SList, QString &AText);
