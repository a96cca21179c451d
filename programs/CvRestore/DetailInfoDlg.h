#pragma once

// The box with which a restore run that had errors ends: an icon, a short
// text (the counts of copied files and errors) and the error lines of the
// run, which the user shows or hides with "Details".

#include "DialogParts.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QWidget;
class IconButton;
class TSvgIconList;

enum TInfoIcon : qint32 { iiInfo, iiError };

class TDetailInfoDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TDetailInfoDialog(QWidget *parent = nullptr);

  // Places the dialog for APos ((-1, 0) the screen centre, (-1, -1) centred
  // on the main window, else at the point) and shows it modally with the
  // details hidden. An empty Title keeps the caption "Information".
  int Execute(QPoint APos, const QString &Title, const QString &Info, TInfoIcon InfoIcon,
              const QStringList &Details);
  // Shows or hides the details (the "Details" button).
  void ToggleDetails();
  bool DetailsShown() const { return ShowDetails; }
  // The height of the details when shown; scaled when the DPI changes.
  int DetailsHeight() const { return Hgt; }
  void DpiChanged(int OldDpi, int NewDpi);

  QWidget *pnTop;
  QLabel *imIcon;
  QLabel *laInfo;
  IconButton *btDetails;
  IconButton *OKBtn;
  QListWidget *lbDetails;

 private:
  void ApplyHeight();
  TSvgIconList *imlIcons;
  TSvgIconList *imlGlyphs;
  bool ShowDetails = false;
  int Hgt = 105;
};

using TDetailInfoDlg = TDetailInfoDialog;

// A fresh dialog for each call, released afterwards.
int ShowErrorDetails(QPoint APos, const QString &Title, const QString &Info, TInfoIcon InfoIcon,
                     const QStringList &Details);
