#pragma once

#include "DialogParts.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <utility>

class QGroupBox;
class QLabel;
class QListWidget;
class IconButton;
class TSvgIconList;

// Reorders, removes and changes the entries of a history or name list.
class TEditHistListDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TEditHistListDialog(QWidget *parent = nullptr);

  // True on OK: HList holds the edited entries. With AEdit, AIndex := the
  // current entry; otherwise a preselected entry (AIndex within the list on
  // entry) is followed to its new place (-1 when it was removed). Cancel
  // changes nothing.
  bool Execute(QPoint APos, const QString &Title, const QString &Desc, QStringList &HList,
               bool ADelete, bool AEdit, int &AIndex);
  // After OK: for every entry of the edited list, its index in the list
  // given to Execute, and the indexes of the entries removed.
  QList<int> Origins() const { return FOrigins; }
  QList<int> DelList;

  QLabel *lbDesc;
  QListWidget *lbxStringList;
  QGroupBox *gbxMove;
  IconButton *UpBtn;
  IconButton *DownBtn;
  IconButton *btnDelete;
  IconButton *btnEdit;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 protected:
  void showEvent(QShowEvent *e) override;

 private:
  void btnDeleteClick();
  void btnEditClick();
  void UpBtnClick();
  void DownBtnClick();
  void Move(bool Up);

  QList<int> FOrigins;
  int ListWidth = 0;
  int MinWidth = 0;
  int MaxWidth = 0;
};

bool EditHistoryList(QPoint APos, const QString &Title, const QString &Desc, QStringList &HList,
                     bool ADelete, bool AEdit, int &AIndex);
// Removing allowed, editing not, no entry preselected.
bool RemoveHistoryEntries(QPoint APos, const QString &Title, const QString &Desc,
                          QStringList &HList);

// For lists whose entries own an object: the objects stay with their
// entries; on OK the objects of removed entries are deleted, on Cancel
// nothing changes.
template <class T>
bool EditHistoryList(QPoint APos, const QString &Title, const QString &Desc,
                     QList<std::pair<QString, T *>> &HList, bool ADelete, bool AEdit, int &AIndex) {
  QStringList texts;
  for (const auto &e : HList) texts << e.first;
  TEditHistListDialog dlg;
  if (!dlg.Execute(APos, Title, Desc, texts, ADelete, AEdit, AIndex)) return false;
  const QList<int> origins = dlg.Origins();
  QList<std::pair<QString, T *>> result;
  for (qsizetype i = 0; i < texts.size(); ++i)
    result.append({texts.at(i), HList.at(origins.at(i)).second});
  for (int d : dlg.DelList) delete HList.at(d).second;
  HList = std::move(result);
  return true;
}

template <class T>
bool RemoveHistoryEntries(QPoint APos, const QString &Title, const QString &Desc,
                          QList<std::pair<QString, T *>> &HList) {
  int index = -1;
  return EditHistoryList(APos, Title, Desc, HList, true, false, index);
}
