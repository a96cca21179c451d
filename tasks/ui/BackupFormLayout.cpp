// The task editor: its place, size and panel proportions, and its share of
// the program settings file (layout, last folders, histories, type lists).

#include "BackupForm.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "DirectoriesPage.h"
#include "FilesPage.h"
#include "SubDirsPage.h"
#include "Exception.h"
#include "FilterDlg.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "ListUtils.h"
#include "LongPathFileUtils.h"
#include "OtherOptionsPage.h"
#include "ShellDirDlg.h"
#include "SvgIconList.h"
#include "TaskSettingsPage.h"
#include "ToolsPanel.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMoveEvent>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Carries the editor's window layout and last-used values between sessions and applies them to the
// widgets. UForm is the shared record: LoadFromIni fills it, ArrangeWindow puts it on screen,
// StoreLayout measures the window back into it and SaveToIni writes it out. Panel sizes are kept
// as thousandths of the window width or page height, so they still fit after the window has
// changed size. LoadFromIni has to run before ArrangeWindow(true) if the stored values are to take
// effect.
const QString BackupSection = QStringLiteral("Backup");
// Section names and the prefix are part of the settings file format; a renamed one no longer finds
// values saved earlier.
const QString DestinationSection = QStringLiteral("BDestination");
const QString RecentSection = QStringLiteral("RecentBuTasks");
const QString HistoryPrefix = QStringLiteral("History");

// Qt window states are flags that can be set together. Minimized is tested first, so a window
// minimized from the maximized state is stored as minimized.
TStoredWindowState StoredState(Qt::WindowStates State) {
  if (State & Qt::WindowMinimized) return swsMinimized;
  if (State & Qt::WindowMaximized) return swsMaximized;
  return swsNormal;
}

}  // namespace

// ---- Settings file ---------------------------------------------------------------------

void TBackupForm::LoadFromIni(const TMemIniFile &Ini) {
  Tools->edFolder->setText(Ini.ReadString(BackupSection, QStringLiteral("LastDir"), QString()));
  const QString lastDest = Ini.ReadString(BackupSection, QStringLiteral("LastDest"), QString());
  FTask.LastLogFile = Ini.ReadString(BackupSection, QStringLiteral("LastLog"), QString());
  // The current size and DPI go in together with the defaults, and the result lands in UForm.
  // Nothing moves on screen until ArrangeWindow runs.
  ReadFormProps(Ini, DefWidth, DefHeight, width(), height(), FormPixelsPerInch(this), UForm);
  FilterLists = ReadPresetTypeLists(Ini, FTask.NewPeriod);
  Tools->ShowFilterLists();
  QStringList destinations;
  ReadHistoryListDef(Ini, DestinationSection, HistoryPrefix, destinations, false);
  Dest->BuZiel->AssignList(destinations);
  // The edit text is set after the list has been assigned, so the last destination is what the box
  // shows even if it is not in the history.
  Dest->BuZiel->setEditText(lastDest);
  FTask.Destination = lastDest;
  TaskList->LoadFromIni(Ini, RecentSection);
  FTask.TaskLogName.clear();
  FTask.EditStatus = esNew;
  // The dialogs of the name filter and of folders keep their own state in
  // the same file.
  if (!Ini.FileName().isEmpty()) {
    InitFilterDialog(Ini.FileName(), QStringLiteral("FileFilter"));
    InitShellDirDialog(Ini.FileName(), QStringLiteral("Directories"));
  }
  Dirs->tsFiles->FilterBtn->setEnabled(false);
  ClearDirList();
}

void TBackupForm::SaveToIni(TUnicodeIniFile &Ini) {
  try {
    const QString folder = Tools->edFolder->text();
    // A folder that is empty or no longer exists is not written, so the LastDir entry already in
    // the file stays.
    if (!folder.isEmpty() && DirectoryExistsXL(folder))
      Ini.WriteString(BackupSection, QStringLiteral("LastDir"), folder);
    Ini.WriteString(BackupSection, QStringLiteral("LastDest"), Dest->BuZiel->currentText());
    Ini.WriteString(BackupSection, QStringLiteral("LastLog"), FTask.LastLogFile);
    // The shares are measured only on a visible window. A hidden one keeps the values UForm
    // already has, and those are written.
    if (isVisible()) {
      UForm.CWidth = CurrentCWidth();
      UForm.SHeight = CurrentSHeight();
    }
    WriteFormProps(Ini, UForm, FormPixelsPerInch(this));
    WritePresetTypeLists(Ini, FilterLists);
    WriteHistoryListDef(Ini, DestinationSection, HistoryPrefix, true,
                        Dest->BuZiel->HistoryList()->Items(), false);
    TaskList->SaveToIni(Ini, RecentSection, true);
  } catch (const Exception &e) {
    // The rest of the settings file does not depend on the editor's share.
    qWarning("%s", qPrintable(e.Message()));
  }
}

// Exceptions from collecting the values are caught and logged in the other overload. False
// therefore means that the file could not be opened for writing or updated.
bool TBackupForm::SaveToIni(const QString &AIniName) {
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(AIniName, false);
    SaveToIni(ini);
    ini.UpdateFile();
    return true;
  } catch (const Exception &e) {
    qWarning("%s", qPrintable(e.Message()));
    return false;
  }
}

QStringList TBackupForm::RecentTasks() const { return TaskList->Items(); }

void TBackupForm::SetDefaultPos() {
  TFormPos &pos = UForm.FormPos;
  pos.xprim = pos.xmult = pos.yprim = pos.ymult = 50;
  UForm.ws = swsNormal;
}

void TBackupForm::SetDefaultSize() {
  UForm.ws = swsNormal;
  // UseDefault makes ArrangeWindow(true) skip the stored position and window state; the panel
  // shares are applied all the same.
  UForm.UseDefault = true;
}

// ---- Layout ----------------------------------------------------------------------------

qint32 TBackupForm::CurrentCWidth() const {
  // Thousandths of the window width: a right panel of 300 in a window of 1200 gives 250. The test
  // keeps a zero width from becoming the divisor.
  return width() > 0 ? MulDiv(paRight->width(), 1000, width()) : 0;
}

qint32 TBackupForm::CurrentSHeight() const {
  return pcMain->height() > 0 ? MulDiv(Dirs->pnSelections->height(), 1000, pcMain->height()) : 0;
}

void TBackupForm::StoreLayout() {
  // The window state is recorded even for a hidden window, the measured values only for a visible
  // one. The position is taken in the normal state only, so maximizing does not overwrite the
  // place to return to.
  UForm.ws = StoredState(windowState());
  if (!isVisible()) return;
  UForm.CWidth = CurrentCWidth();
  UForm.SHeight = CurrentSHeight();
  if (UForm.ws == swsNormal) StoreFormPos(UForm.FormPos, this);
}

void TBackupForm::ApplyPaneSizes() {
  // Pending layout work is done first; otherwise the widths and heights read below could be those
  // of the previous window size.
  if (QLayout *l = layout()) l->activate();
  const int w = width();
  const int a = RightPanelWidth(UForm.CWidth, w, Pcw);
  const int total = spMain->width();
  // The right panel gets its width and the left side the rest: 1180 in total and a panel of 300
  // give 880 and 300. The left side never goes below zero.
  spMain->setSizes({std::max(0, total - a), a});
  const int h = pcMain->height();
  const int b = SelectionPanelHeight(UForm.SHeight, h, Psh);
  const int dirs = Dirs->spDirectories->height();
  // The selection panel's share of the page control, put into the page's
  // splitter.
  Dirs->spDirectories->setSizes({std::max(0, dirs - b), b});
}

void TBackupForm::ArrangeWindow(bool Restore) {
  if (Restore) {
    if (!UForm.UseDefault) {
      ApplyFormPos(UForm.FormPos, this);
      // A window is never brought back minimized.
      setWindowState(UForm.ws == swsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
    }
    ApplyPaneSizes();
  } else {
    // A maximized state is dropped before resizing, and the layout is activated before the page
    // height is read, so both default shares are computed from the new size.
    setWindowState(Qt::WindowNoState);
    resize(DefWidth, DefHeight);
    if (QLayout *l = layout()) l->activate();
    const int b = MulDiv(Psh, pcMain->height(), 1000);
    Dirs->spDirectories->setSizes({std::max(0, Dirs->spDirectories->height() - b), b});
    const int a = MulDiv(Pcw, width(), 1000);
    spMain->setSizes({std::max(0, spMain->width() - a), a});
  }
  StoreLayout();
  setWindowTitle(MakeCaption(_("Configure backup task"), QString()));
  ShowTaskCaption();
  ShowSelectionPage(spSubDirs);
  // ShowPageIndex is a request for one arrangement: it is limited to 0..2, used, then reset, so
  // the next call opens page 0 again.
  ShowMainPage(TMainPage(qBound(0, ShowPageIndex, 2)));
  ShowPageIndex = 0;
  Dirs->UpdateDirAvailability();
  ShowToolsPage(tlDirs);
  Dirs->ShowCurrentEntry(true, ProgramSettings.StartSettings.ScanOnStart,
                         ProgramSettings.StartSettings.ScanOnStart);
}

void TBackupForm::ArrangeRadioButtons() {
  // The layouts place the controls; the radio buttons get room for their
  // captions and the mark.
  const auto fit = [this](QRadioButton *b) {
    // The 20 pixels for the mark are a 96 DPI value: at 144 DPI they become 30, added to the
    // caption width.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + ScaleToMonitor(20));
  };
  fit(Dest->rbWin);
  fit(Dest->rbFtp);
  fit(Dirs->tsSubDirs->rbExcludeDirs);
  fit(Dirs->tsSubDirs->rbIncludeDirs);
}

void TBackupForm::InitTypeColumns(QTreeWidget *ListView) {
  ListView->setColumnWidth(0, ScaleToMonitor(70));
  ListView->setColumnWidth(1, ScaleToMonitor(55));
  // The size column takes the rest of the list's width, also when the
  // list is resized later.
  ListView->header()->setMinimumSectionSize(ScaleToMonitor(40));
  ListView->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  // The sort state: column 0, ascending.
  ListView->setProperty("SortState", 0);
}

int TBackupForm::ScaleToMonitor(int N) const { return MulDiv(N, FormPixelsPerInch(this), 96); }

int TBackupForm::ScaleFromCreation(int N) const {
  // Scales from the DPI the form was created with, not from 96: with 120 at creation and 144 now,
  // 100 becomes 120.
  return MulDiv(N, FormPixelsPerInch(this), PixelsPerInchOnCreate);
}

void TBackupForm::ScaleImageLists(int OldDPI, int NewDPI) {
  if (OldDPI == NewDPI) return;
  // findChildren searches the whole object tree below the form, so icon lists owned by the pages
  // are scaled too.
  for (TSvgIconList *list : findChildren<TSvgIconList *>()) list->ScaleDpi(OldDPI, NewDPI);
}

void TBackupForm::FormAfterMonitorDpiChanged(int OldDPI, int NewDPI) {
  // OldDPI is the divisor below, so zero and negative values are turned away here. The limits are
  // kept in pixels of the current monitor: a MinWidth of 800 going from 96 to 144 DPI becomes
  // 1200.
  if (OldDPI <= 0 || OldDPI == NewDPI) return;
  ScaleImageLists(OldDPI, NewDPI);
  MinWidth = MulDiv(MinWidth, NewDPI, OldDPI);
  MinHeight = MulDiv(MinHeight, NewDPI, OldDPI);
  DefWidth = MulDiv(DefWidth, NewDPI, OldDPI);
  DefHeight = MulDiv(DefHeight, NewDPI, OldDPI);
  setMinimumSize(MinWidth, MinHeight);
  FDpi = NewDPI;
}

void TBackupForm::resizeEvent(QResizeEvent *e) {
  QDialog::resizeEvent(e);
  // wsSave holds the last state that was not minimized.
  if (!(windowState() & Qt::WindowMinimized)) wsSave = windowState();
  Dirs->UpdateRowTexts();
}

void TBackupForm::moveEvent(QMoveEvent *e) {
  QDialog::moveEvent(e);
  // A window moved by the user keeps its new place.
  if (e->spontaneous() && isVisible()) StoreLayout();
}
