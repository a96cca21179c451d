#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;
class IconButton;
class TListSelectDialog;
class TSvgIconList;

// Fills a list of strings (the files a job would touch, ...).
using TGetStrings = std::function<void(QStringList &Strings)>;

// An information text with an icon, two optional status lines and up to
// three further buttons: a list of files, an immediate start (result 11)
// and one the caller names (result mrYes). "Close" answers mrCancel.
class TShowInfoDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TShowInfoDialog(QWidget *parent = nullptr);

  // APos (-1, -1) centres the dialog on the main window; otherwise its
  // top-left corner, or with ABottomRight its bottom-right corner, goes
  // there. AShowDesktopBtn shows the button ButtonText; AShowStat leaves
  // room for the status lines; GetFileList adds the list and start buttons.
  int Execute(const QString &Title, const QString &InfoText, const QString &ButtonText, QPoint APos,
              bool ABottomRight, bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList);
  // Shows both status lines while the dialog is open.
  void ShowStatus(const QString &TimeStatus, const QString &FileStatus);

  int DefaultWidth = 0;
  QWidget *pnTop;
  QLabel *imInfo;
  QLabel *laInfo;
  QWidget *pnStatus;
  QLabel *laStatus;
  QLabel *laFiles;
  QWidget *pnBottom;
  IconButton *btShowList;
  IconButton *btStart;
  IconButton *btOpen;
  IconButton *btClose;
  TListSelectDialog *FileListDlg;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlIcons;

 protected:
  void showEvent(QShowEvent *e) override;

 private:
  void btShowListClick();

  TGetStrings FGetFileList;
  QPoint FAnchor;
  bool FBottomRight = false;
};

int ShowInfoBox(const QString &Title, const QString &InfoText, const QString &ButtonText,
                QPoint APos, bool ABottomRight, bool AShowDesktopBtn, bool AShowStat,
                TGetStrings GetFileList);
