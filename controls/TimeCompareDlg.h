#pragma once

#include "DialogParts.h"

#include <QPoint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QWidget;
class IconButton;
class TNumUpDown;
class TRangeEdit;
class TSvgIconList;

// How files are compared: the compare mode (0 newer time stamps, 1 any
// time difference, 2 time or size differs, 3 size only), the tolerance of
// time stamps in seconds (1 to 7200) and whether a difference of exactly
// one hour (summer and winter time) is ignored.
class TTimeCompareDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TTimeCompareDialog(QWidget *parent = nullptr);

  // IsBackup shows the compare modes, NoSzComp hides the two that look at
  // sizes. Only OK writes the variables.
  bool Execute(QPoint APos, bool BottomPos, bool IsBackup, bool NoSzComp, qint32 &AMode,
               qint32 &ADiff, bool &ADlSt);
  // Tolerance and summer-time switch only.
  bool Execute(QPoint APos, qint32 &ADiff, bool &ADlSt);

  int BHeight = 0;
  QWidget *pnTop;
  QGroupBox *gbMode;
  QRadioButton *rbNewer;
  QRadioButton *rbExact;
  QRadioButton *rbTimeSize;
  QRadioButton *rbSizeOnly;
  QWidget *pnCenter;
  QGroupBox *gbTime;
  QLabel *laTimeDiff;
  TRangeEdit *reTimeDiff;
  TNumUpDown *udTimeDiff;
  QCheckBox *cbDstIgnore;
  QWidget *pnBottom;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;
};

bool EditCompareSettings(QPoint APos, bool BottomPos, bool IsBackup, bool NoSzComp, qint32 &AMode,
                         qint32 &ADiff, bool &ADlSt);
bool EditTimeTolerance(QPoint APos, qint32 &ADiff, bool &ADlSt);
