#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QWidget;
class IconButton;
class TSvgIconList;

// Where the collecting list window goes on its monitor's work area.
enum TStatusListPos { spCenter, spTopLeft, spTopRight, spBottomLeft, spBottomRight };

// A list of lines: shown modally with a status line and "Close", or as a
// window without buttons that collects lines while a job runs.
class TShowStringListDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TShowStringListDialog(QWidget *parent = nullptr);

  void Execute(QPoint APos, const QString &Title, const QString &Desc, const QString &Status,
               const QStringList &StrList);
  void Execute(QPoint APos, const QString &Title, const QString &Desc, const QStringList &StrList);

  // Empties the list and shows the window without waiting.
  void ShowList(TStatusListPos APos, const QString &Title, const QString &Desc);
  void AddListItem(const QString &s);
  void CloseLIst();

  int bh = 0;
  QWidget *paTop;
  QLabel *laDesc;
  QListWidget *lbStrings;
  QWidget *paBottom;
  QLabel *laStatus;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;
};

// The list window of the program: made on first use and kept (hidden when
// closed) until the program ends.
TShowStringListDialog *ListWindow();
void ShowListWindow(QPoint APos, const QString &Title, const QString &Desc, const QString &Status,
                    const QStringList &StrList);
void OpenListWindow(TStatusListPos APos, const QString &Title, const QString &Desc);
// Nothing when no list window was made yet.
void AddListWindowItem(const QString &s);
void CloseListWindow();
