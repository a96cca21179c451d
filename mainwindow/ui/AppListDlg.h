#pragma once

// The user's utility programs: a list of descriptions and program files
// kept in "[Utilities]" of the settings file ("Count", "App00".. with
// "description|path"), shown at the end of the main window's utilities menu
// and edited in the dialog "Edit application list".

#include "DialogParts.h"
#include "WinUtils.h"

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;
class QListWidget;
class QMenu;
class TMemIniFile;
class IconButton;
class TSvgIconList;

struct TAppDesc {
  QString Caption;
  QString AppPath;
};

class TAppList {
 public:
  TAppList() = default;
  TAppList(const TAppList &Other) { Assign(Other); }
  TAppList &operator=(const TAppList &Other) {
    Assign(Other);
    return *this;
  }
  ~TAppList();

  int Count() const { return int(FItems.size()); }
  QString Captions(int Index) const { return FItems.at(Index).Caption; }
  void SetCaptions(int Index, const QString &Value) { FItems[Index].Caption = Value; }
  QString Apps(int Index) const { return FItems.at(Index).AppPath; }
  void SetApps(int Index, const QString &Value) { FItems[Index].AppPath = Value; }
  const QList<TAppDesc> &Items() const { return FItems; }
  QList<TAppDesc> &Items() { return FItems; }

  // Takes over the entries (not the menu binding).
  void Assign(const TAppList &Other);
  int AddApp(const QString &Desc, const QString &AppPath);

  // Keys "App00".."App<Count-1>": entries whose description is empty or
  // whose program file does not exist are dropped (the next save writes
  // the rest without gaps).
  void LoadFromIni(const TMemIniFile &Ini, const QString &Section);
  bool LoadFromIni(const QString &FileName, const QString &Section);
  void SaveToIni(TMemIniFile &Ini, const QString &Section) const;

  // The menu whose items the list extends: the items beyond the ones it
  // had when it was set belong to the list (a separator, then one item per
  // entry, named "miApp00"..).
  void SetMenu(QMenu *Menu);
  QMenu *Menu() const { return FMenu; }
  void UpdateMenu();

  // A click on an entry's item, with the program file.
  std::function<void(QAction *Item, const QString &App)> OnAppMenuClick;
  TMenuDrawItemEvent OnAppDrawItem;
  TMenuMeasureItemEvent OnAppMeasureItem;

 private:
  void ClearMenu();
  void BuildMenu();
  void AppItemClick(QAction *Item);

  QList<TAppDesc> FItems;
  // Guarded: the menu may go before the list (a window closing first).
  QPointer<QMenu> FMenu;
  int FMenuSize = 0;
};

class TAppListDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TAppListDialog(QWidget *parent = nullptr);

  // Edits a copy of AList; on OK AList takes it over (true).
  bool Execute(QPoint APos, const QString &ATitle, const QString &AppPath, TAppList &AList);

  // The working copy while the dialog runs.
  const TAppList &WorkingList() const { return FList; }

  // The description of a program: the text dialog at the pressed button,
  // the file name without extension proposed. Tests replace it.
  std::function<bool(QWidget *Button, const QString &ProgramFile, QString &Description)>
      AskDescription;
  // The program file: the file dialog in Folder with FileName. Tests
  // replace it.
  std::function<QString(const QString &Folder, const QString &FileName)> AskProgram;

  QListWidget *lbxStringList;
  QLineEdit *edAppPath;
  IconButton *btnAdd;
  IconButton *btnDelete;
  IconButton *btnEdit;
  IconButton *btnRename;
  IconButton *UpBtn;
  IconButton *DownBtn;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 private:
  void ShowList(int Index);
  void btnAddClick();
  void btnDeleteClick();
  void btnEditClick();
  void btnRenameClick();
  void Move(int Delta);

  TAppList FList;
  QString FAppPath;
};

bool EditAppList(QPoint APos, const QString &ATitle, const QString &AppPath, TAppList &AList);
