#pragma once

// The product-wide helpers that work on widgets (the others are in
// CvUtils.h): saved window places, tool tips of whole dialogs, owner-drawn
// menus, placeholder buttons and history combo boxes, file types of file
// dialogs and the help pages. (The questions of the headless helpers reach
// the dialogs through DialogInteraction.)

#include "BackupConsts.h"
#include "CvUtils.h"
#include "StyleUtils.h"
#include "WinUtils.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QFileDialog;
class QLineEdit;
class QMenu;
class QScreen;
class QKeyEvent;
class QWidget;
class THistoryList;

// Waits Seconds x 10 steps of 100 ms, processing the event loop's events
// after each step (on the thread of the application object): a wait of a
// program's windows, which go on repainting.
void WaitSeconds(qint32 Seconds);

// The monitor of a saved place, and its corner: xprim/yprim with one
// monitor, else xmult/ymult on the monitor nearest to that point.
QScreen *GetFormPosMonitor(const TFormPos &Pos, int &X, int &Y);
// Places Form by a saved place, kept on the monitor's work area (see
// FitFormPos); the size is taken only when it was stored for the
// monitor's resolution, else the form's size is stored into Pos.
void ApplyFormPos(TFormPos &Pos, QWidget *Form);
// Stores the place and size of a visible form.
void StoreFormPos(TFormPos &Pos, QWidget *Form);

// Switches the tool tips of Control and all controls below it on or off
// (switched off, they are kept and come back when switched on).
void SetShowHintAll(QWidget *Control, bool Show);
// The tool tip of W, also while tool tips are switched off.
QString HintOf(const QWidget *W);
// Sets the tool tip of W; while tool tips are switched off for W it is kept
// for their return.
void SetHint(QWidget *W, const QString &Hint);
// B while a style other than the start style is active, else A.
TColor SelectByStyle(TColor A, TColor B);
// Both handlers for every item below Item, sub-menus included.
void SetMenuItemDrawHandlers(QMenu *Item, TMenuDrawItemEvent OnDrawItem,
                             TMenuMeasureItemEvent OnMeasureItem);
// An owner-drawn popup menu whose items all use both handlers.
void InitOwnerDrawMenu(QMenu *Menu, TMenuDrawItemEvent OnDrawItem,
                       TMenuMeasureItemEvent OnMeasureItem);
// Appends Text, focuses the edit and puts the caret at the end.
void AppendToEdit(QLineEdit *Edit, const QString &Text);
// Text (or the box's own text) at the top of the box's history.
void AddComboHistory(QComboBox *Combo, const QString &Text);
void UpdateComboHistory(QComboBox *Combo);

// Name relative to CurrentTaskDir at the top of a task history (Name itself
// removed from it first); the relative name is the result.
QString AddTaskToHistory(THistoryList *List, const QString &Name);
// The history becomes the entries of Strings without attached number (0),
// the last one first.
void StringsToHistory(const TTaskList &Strings, THistoryList *List);

// The name filters of a file dialog from "name|masks|name|masks..." (masks
// separated by ";"); at least one, "All files (*)", when the list holds none.
QStringList FileTypesToNameFilters(const QString &List);
void SetFileTypes(QFileDialog *Dialog, const QString &List);

// Opens a page of the help (or its start page for an empty Topic) in the
// desktop's browser; "Help is not available on this system!" when it
// cannot. True when the page was handed to the browser.
bool ShowHelpTopic(const QString &Topic);
// The help and hint keys of a dialog: F1 opens HelpTopic, F11 shows the
// hint of the focused control in a message box without buttons. True when
// Key was one of them.
bool HandleHelpKeys(QWidget *Form, const QKeyEvent *Key, const QString &HelpTopic);
