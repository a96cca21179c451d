#pragma once

// The dialog "Multiple profiles found": picks one Thunderbird profile of a
// profile list (MailProfiles.h).

#include "DialogParts.h"

#include <QPoint>

class QLabel;
class QListWidget;
class IconButton;
class TProfileList;
class TSvgIconList;

class TSelectProfileDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TSelectProfileDialog(QWidget *parent = nullptr);

  // APos: the top-left corner (kept inside the work area of its monitor),
  // or centred on the main window when a coordinate is negative. An empty
  // AProfile becomes the list's default profile first; the entry shown for
  // AProfile is selected, else the first. True on OK (or a double click)
  // with AProfile the chosen profile's name; false leaves it.
  bool Execute(QPoint APos, TProfileList &ProfList, QString &AProfile);

  QLabel *Label1;
  QListWidget *lbProfiles;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;
};

bool SelectMailProfile(QPoint APos, TProfileList &ProfList, QString &AProfile);
