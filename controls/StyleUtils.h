#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

class QPalette;

// Colours as the suite stores them: $00BBGGRR (red in the low byte), or a
// reference to a system colour (values of $1000000 and above; the low byte
// names the colour, as clBtnFace does).
using TColor = uint32_t;

constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;

// $00BBGGRR and QColor; a system colour is resolved through the active palette.
QColor TColorToQColor(TColor c);
TColor QColorToTColor(const QColor &c);
// The RGB value of a colour, system colours resolved (ColorToRGB).
TColor ColorToRGB(TColor c);

// Elements whose colour the active style decides.
enum class TStyleColor {
  scBorder,
  scButtonNormal,
  scButtonDisabled,
  scButtonHot,
  scButtonPressed,
  scComboBox,
  scEdit,
  scGrid,
  scListBox,
  scListView,
  scPanel,
  scTreeView,
  scWindow
};
enum class TStyleFont {
  sfButtonTextNormal,
  sfButtonTextDisabled,
  sfEditBoxTextNormal,
  sfListItemTextNormal,
  sfListItemTextSelected,
  sfMenuItemTextNormal,
  sfPanelTextNormal,
  sfTreeItemTextNormal,
  sfWindowTextNormal
};

// Name of the light look: the style the program started with.
QString StartStyleName();
// The name of the active look.
QString ActiveStyleName();

// Light style := start style; dark style := Name.
void SetDarkStyle(const QString &Name);
// The look of a program's windows: the dark style Name with Dark (the
// command line's "-dark"), else the desktop's look when FollowDesktop (the
// preference "Allow dark mode"); otherwise the look as it is.
void ApplyProgramLook(const QString &Name, bool Dark, bool FollowDesktop);
// Switches to the dark or the light style when it is not active already.
// False when the style cannot be set (the active one stays).
bool SelectDarkStyle(bool Dark);
// True when the desktop asks applications for a dark look (freedesktop
// portal "color-scheme", GNOME's "color-scheme"/GTK theme, KDE's colour
// scheme); false when nothing can be read.
bool IsWindowsDarkMode();
// SelectDarkStyle(IsWindowsDarkMode()).
void UseWindowsAppMode();
// True when a style other than the start style is active.
bool IsStyled();
// Green (Good) or red text that reads well, 4.5:1 at least, on the window
// and list backgrounds of the look shown.
QColor StateTextColor(bool Good);

QColor GetStyledColor(TStyleColor Element, const QColor &Default);
QColor GetStyledFontColor(TStyleFont Element, const QColor &Default);
// The active style's value of a system colour; other colours unchanged.
TColor GetStyledSysColor(TColor Color);
// 0 (equal) .. 255: distance of two colours; 255 when exactly one of them
// is a system colour reference.
int ColorDistance(TColor A, TColor B);

// The palette of the dark style.
QPalette DarkPalette();
