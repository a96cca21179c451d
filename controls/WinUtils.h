#pragma once

#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "ExtSysUtils.h"

#include <functional>

class QAction;
class QFontMetrics;
class QMenu;
class QPainter;
class QScreen;
class QStyleOptionMenuItem;
class QWidget;

// Placement of windows, resolution helpers, text measuring and menu helpers
// shared by every window of the suite.
//
// Coordinates are Qt's device-independent pixels. Qt already scales them to
// the monitor (high-DPI scaling), so a monitor's resolution here is its
// logical resolution, which is 96 dots per inch unless the desktop asks for
// larger fonts: designs made for 96 dpi are never scaled twice.

// The class library's choice of the monitor a form opens on.
enum TDefaultMonitor : uint8_t { dmDesktop = 0, dmPrimary = 1, dmMainForm = 2, dmActiveForm = 3 };

// The program's main form (the centre of "(-1, -1)" placements); when none
// was set, the first visible top-level main window.
void SetMainForm(QWidget *Form);
QWidget *MainForm();

// The monitor a form opens on when it is centred ((-1, 0) placements).
void SetDefaultMonitor(QWidget *Form, TDefaultMonitor Monitor);
QScreen *FormMonitor(QWidget *Form);

// Windows' MulDiv: A x B / C rounded to the nearest integer (halves away
// from zero); -1 when C is 0.
int MulDiv(int A, int B, int C);

// --- Formatting
// SafeFormat under the name the viewers use: never fails ("Format error: "
// and the format instead).
QString TryFormat(const QString &Fmt, const QList<FormatArg> &Args);

// --- Placement
void FitIntoWorkArea(int &X, int &Y, int Width, int Height);
// Called from a form's show event: applies the place PlaceForm chose before
// the window was shown (its frame is known only now) and keeps the form
// inside the work area of its monitor.
void KeepFormOnScreen(QWidget *Form);
// (-1, 0): centre on the screen; (-1, -1): centre on the main form;
// otherwise the top-left corner (a negative coordinate keeps the current
// one; Above: the form opens above the point), kept inside the work area.
void PlaceForm(QWidget *Form, QPoint APos, bool Above = false);

QPoint CursorPos();
QPoint CursorPosOffset(QPoint Offset);
QPoint TopLeftPos(const QWidget *Control);
QPoint TopLeftPosOffset(const QWidget *Control, QPoint Offset);
QPoint TopRightPos(const QWidget *Control);
QPoint TopRightPosOffset(const QWidget *Control, QPoint Offset);
QPoint TopRightPosXY(const QWidget *Control, int DX, int DY);
QPoint BottomLeftPos(const QWidget *Control);
QPoint BottomLeftPosOffset(const QWidget *Control, QPoint Offset);
QPoint BottomLeftPosXY(const QWidget *Control, int DX, int DY);
QPoint BottomRightPos(const QWidget *Control);
QPoint BottomRightPosOffset(const QWidget *Control, QPoint Offset);

// --- Resolution
int MonitorPixelsPerInch(const QScreen *Monitor);
int FormPixelsPerInch(const QWidget *Form);
int ScaleToFormDpi(int Value, const QWidget *Form);
int ScaleToMonitorDpi(int Value, const QScreen *Monitor);
int ScaleToFormDpiFrom(int Value, int BaseDpi, const QWidget *Form);
QPoint ScalePointToFormDpi(QPoint P, const QWidget *Form);
QPoint ScaleXYToFormDpi(int X, int Y, const QWidget *Form);
// Enlarges the icon of a button (from 120 % upwards).
void ScaleButtonGlyph(QWidget *Control, int OldDpi, int NewDpi);
void ScaleButtonGlyphs(QWidget *Control, int OldDpi, int NewDpi);
// Rescales the fixed item height ("ItemHeight" property, see
// SetComboItemHeight) of owner-drawn combo boxes below Control.
void ScaleComboItemHeights(QWidget *Control, int OldDpi, int NewDpi);
// Gives a combo box a fixed item height (an owner-drawn combo box).
void SetComboItemHeight(QWidget *Combo, int Height);
int ComboItemHeight(const QWidget *Combo);

// --- Text measuring (lines separated by CR LF, or by LF alone)
int MaxLineWidth(const QString &Text, const QFontMetrics &Canvas);
int MaxLineWidthForFont(const QString &Text, const QFont &Font);
int TextWidthForFont(const QString &Text, const QFont &Font);
int MaxStringsWidth(const QStringList &List, const QFont &Font);
int TextLineCount(const QString &Text);
QPoint TextExtentForFont(const QString &Text, const QFont &Font);
QString FitTextToWidth(const QString &Text, const QFontMetrics &Canvas, int Width);
// The class library's path shortening: leading folders become "...".
QString MinimizeName(const QString &FileName, const QFontMetrics &Canvas, int MaxLen);

// --- Forms and controls
int GetFilterIndex(const QString &Filter, const QString &Text);
void SetTextTabStops(QWidget *Control, bool TabStop);
void AdjustClientSize(QWidget *Form, const QWidget *Control, int Margin);
void AdjustClientWidth(QWidget *Form, const QWidget *Control, int Margin);

struct TCodePageItem {
  QString Text;
  quint32 CodePage = 0;  // 0: the automatic entry
};
// The code pages the system can convert, "<name> - (<number>)", sorted by
// text; with AutoText, " <AutoText>" first. False (List unchanged) when
// nothing can be listed.
bool GetCodePageList(QList<TCodePageItem> &List, const QString &AutoText);
// The system's description of a code page ("1252  (ANSI - Latin I)"),
// empty for a code page the list does not know.
QString CodePageName(quint32 CodePage);
// Text of Bytes in a code page of that list. False (Text empty) when the
// code page cannot be converted or Bytes are not valid in it. 1252 and 437
// are the suite's ANSI and OEM tables, which accept every byte.
bool CodePageToUnicode(quint32 CodePage, const QByteArray &Bytes, QString &Text);

// --- End of session (through the platform's power actions)
// Windows' exit flags, as callers pass them.
constexpr uint32_t EWX_LOGOFF = 0, EWX_SHUTDOWN = 1, EWX_REBOOT = 2, EWX_FORCE = 4,
                   EWX_POWEROFF = 8, EWX_FORCEIFHUNG = 0x10;
constexpr uint32_t SHTDN_REASON_FLAG_PLANNED = 0x80000000u;
// Shutting down needs no privilege of the process here (logind decides when
// the action is asked for): true unless the privilege layer refuses.
bool EnableShutdownPrivilege();
// Log off (EWX_LOGOFF), shut down or power off (EWX_SHUTDOWN, EWX_POWEROFF)
// or restart (EWX_REBOOT); EWX_FORCE and EWX_FORCEIFHUNG ignore programs
// that block it. A non-empty Prompt asks first (No: false). Reason is
// accepted for the callers' sake; the system keeps no such record.
bool ExitFromWindows(const QString &Prompt, uint32_t Flags, uint32_t Reason);
bool InitiateShutdown(const QString &Prompt, bool Restart, uint32_t Reason);
// Standby, or hibernation; a machine without standby switches its monitors
// off instead. False when the privilege step fails.
bool SuspendComputer(bool Hibernate);
// The machine can go to standby (or its power capabilities are unknown).
bool CanStandby();

// --- Owner-drawn menus
using TMenuDrawItemEvent =
    std::function<void(QAction *Item, QPainter *Painter, const QStyleOptionMenuItem &Option)>;
using TMenuMeasureItemEvent = std::function<void(QAction *Item, int &Width, int &Height)>;
// The menu draws its items through the handlers (its hot keys stay as the
// captions give them).
void SetOwnerDrawMenu(QMenu *Menu, TMenuDrawItemEvent OnDrawItem,
                      TMenuMeasureItemEvent OnMeasureItem);
// Assigns both handlers to one menu item (of an owner-drawn menu).
void SetActionDrawEvents(QAction *Item, TMenuDrawItemEvent OnDrawItem,
                         TMenuMeasureItemEvent OnMeasureItem);
// Assigns both handlers to every item below Menu (sub-menus included).
void SetMenuItemDrawEvents(QMenu *Menu, TMenuDrawItemEvent OnDrawItem,
                           TMenuMeasureItemEvent OnMeasureItem);
