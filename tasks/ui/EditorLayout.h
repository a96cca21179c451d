#pragma once

// The stored layout of the task editor: window place, size and state and
// the proportions of its two inner panels, as the program settings file
// keeps them ("[MainWindow]"), and the rules that bring stored values back
// into a usable layout. Plain values and functions: the window applies them
// (BackupForm.h).

#include "BackupConsts.h"

#include <QString>

class TMemIniFile;

// Window states as the settings file stores them.
enum TStoredWindowState : qint32 { swsNormal = 0, swsMinimized = 1, swsMaximized = 2 };

struct TFormProps {
  TFormPos FormPos;
  qint32 CWidth = 0;   // right panel, per mille of the client width; 0 = not stored
  qint32 SHeight = 0;  // selection panel, per mille of the main page height; 0 = not stored
  TStoredWindowState ws = swsNormal;
  // The next show leaves place and size as they are and ignores FormPos.
  bool UseDefault = true;
};

// "300‰" (blanks allowed before the sign) -> 300; anything else -> 0.
qint32 ParsePerMille(const QString &Text);
QString PerMilleText(qint32 Value);

// Reads "[MainWindow]": WindowState, Left, MultLeft (else the older
// DualMonPos), Top, MultTop, Width, Height, PixelsPerInch, AutoWidth and
// SelectionsHeight. CurrentWidth/Height are the defaults of the size keys,
// CurrentDpi that of PixelsPerInch; a width below 90 % of DefWidth or a
// height below DefHeight is replaced by the default. UseDefault becomes false.
void ReadFormProps(const TMemIniFile &Ini, int DefWidth, int DefHeight, int CurrentWidth,
                   int CurrentHeight, int CurrentDpi, TFormProps &Props);
// Writes them back (DualMonPos deleted); Width is w - wdiff; Dpi the
// monitor's pixels per inch.
void WriteFormProps(TMemIniFile &Ini, const TFormProps &Props, int Dpi);

// The width of the right panel for a client width W: CWidth per mille of W,
// unless that leaves the panel narrower than a fifth or wider than four
// fifths of the rest; then the design proportion Pcw.
int RightPanelWidth(qint32 CWidth, int W, qint32 Pcw);
// The height of the selection panel for a main page height H: SHeight per
// mille of H, unless below a quarter or above three quarters of H; then
// the design proportion Psh.
int SelectionPanelHeight(qint32 SHeight, int H, qint32 Psh);
