#pragma once

#include "BackupConsts.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QStatusBar;
class QWidget;
class TFindTextDialog;
class IconButton;
class TListSelectDialog;
class TSvgIconList;

// The read-only viewer of text files and logs: loads a file in a detected or
// chosen code page, shows the caret's line, searches, jumps between the
// sections and the errors of a log, prints with page headers and wrapped
// lines, saves the file as a zip archive, deletes the file or selected text,
// and remembers its place, size, font and search text ("View" section of the
// settings file).

enum TShowDlgType : uint8_t { stShow = 0, stModal = 1 };

// Buttons of the viewer; a set is a 16-bit mask with bit n for member n.
enum TShowDlgBtn : uint8_t {
  sbOpen = 0,
  sbErase = 1,
  sbPrint = 2,
  sbSearch = 3,
  sbSection = 4,
  sbError = 5,
  sbFont = 6,
  sbCodepage = 7,
  sbExport = 8,
};
using TShowDlgButtons = uint16_t;
constexpr TShowDlgButtons ShowDlgButtons(std::initializer_list<TShowDlgBtn> Buttons) {
  TShowDlgButtons s = 0;
  for (TShowDlgBtn b : Buttons) s = TShowDlgButtons(s | (1u << b));
  return s;
}
constexpr TShowDlgButtons AllShowDlgButtons = 0x1FF;

// The code page the viewer reads as "UTF-16" (little endian).
constexpr int CpUtf16 = 1200;

class TShowTextDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TShowTextDialog(QWidget *parent = nullptr);
  // Writes the view settings when their settings file exists.
  ~TShowTextDialog() override;

  // Shows TextFile (a visible viewer just shows the new file). PrevCap and
  // NextCap are the hints of the section (1) and error (2) buttons, SrchText1
  // and SrchText2 the texts they look for; Filter is the open dialog's
  // filter ("Log files|*.log|all|*.*"); Line the line to show (1-based; 0,
  // negative or past the end: the end); CodePage 0 = automatic.
  void Execute(const QString &Title, const QString &TextFile, const QString &PrevCap1,
               const QString &NextCap1, const QString &SrchText1, const QString &PrevCap2,
               const QString &NextCap2, const QString &SrchText2, const QString &Filter,
               QPoint APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons, int CodePage);
  void Execute(const QString &Title, const QString &TextFile, const QString &PrevCap1,
               const QString &NextCap1, const QString &SrchText1, const QString &PrevCap2,
               const QString &NextCap2, const QString &SrchText2, const QString &Filter,
               QPoint APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
               const TPrinterSettings &PrtSettings, int CodePage);

  // Takes place, size, export folder, font and search text from the "View"
  // section of AIniName (when the file exists) and remembers the file.
  void LoadViewSettings(const QString &AIniName);
  // Loads the shown file again and goes to its end (a growing log).
  void ReloadText();

  // Loads a file (an empty name: TextName) in the current code page; false
  // when it does not exist or cannot be read.
  bool LoadText(const QString &FileName = QString());
  // Prints the whole text, or the lines from Line1 to Line2 (0-based), to
  // a prepared printer. False when the printer cannot be used.
  bool PrintLines(QPrinter &Printer, int Line1 = 0, int Line2 = -1);
  // Prints without any dialog to the printer of PrinterSettings (or the
  // default printer). False when there is no printer.
  bool PrintWithoutDialog();

  // The code page chosen (0 automatic) and the one the shown text was read in.
  int CodePage() const { return FCodePage; }
  int UsedCodePage() const { return FUsedCodePage; }
  QString StatusText(int Panel) const;

  QString TextName;
  TPrinterSettings PrinterSettings;

  QWidget *pnTop;
  IconButton *OpenBtn;
  IconButton *ExportBtn;
  IconButton *UpdateBtn;
  IconButton *FontBtn;
  IconButton *EncBtn;
  IconButton *PrintBtn;
  IconButton *DeleteBtn;
  IconButton *SearchBtn;
  IconButton *PrevSectBtn;
  IconButton *NextSectBtn;
  IconButton *PrevErrBtn;
  IconButton *NextErrBtn;
  IconButton *CloseBtn;
  QPlainTextEdit *Memo;
  QStatusBar *StatusBar;
  QLabel *StatusPanels[3];
  TSvgIconList *imlGlyphs;
  TListSelectDialog *ListSelectDialog;
  TFindTextDialog *FindDialog;

  // The button handlers (public: the programs' menus and the tests use them).
  void OpenBtnClick();
  void ExportBtnClick();
  void UpdateBtnClick();
  void FontBtnClick();
  void EncBtnClick();
  void PrintBtnClick();
  void DeleteBtnClick();
  void SearchBtnClick();
  void PrevSectBtnClick();
  void NextSectBtnClick();
  void PrevErrBtnClick();
  void NextErrBtnClick();
  // Writes the shown file as a zip archive ZipName; false (and an error box)
  // when that fails.
  bool ExportToZip(const QString &ZipName);

 protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void reject() override;
  bool eventFilter(QObject *o, QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  friend class TFindTextDialog;
  friend void PrintTextFile(const QString &, const TPrinterSettings &, int);
  void LayoutButtons();
  void LoadAndPosition();
  void ShowLinePos();
  // Searches from the selection; Reverse turns the find dialog's direction.
  bool SearchMemo(bool ScrollMore, const QString &Text, bool Reverse);
  void FindNext(bool Reverse);
  void GoTo(const QString &Text, bool Down, bool ScrollMore, const QString &NotFound, bool ShowEnd);
  void DeleteSelection();
  void SaveViewSettings();
  void Close();

  int LPos = 0;
  QString FIniName;
  bool PosFromIni = false;
  QString ExportPath;
  QString FTitle;
  QString FFilter;
  QString SectText;
  QString ErrText;
  QString SrchText;
  TShowDlgType FDlgType = stShow;
  int LWidth = 0;
  int FCodePage = 0;
  int FUsedCodePage = 0;
  bool FCodePageFromUser = false;
  TShowDlgButtons FButtons = 0;
};

// The viewer of the program while one exists.
extern TShowTextDialog *ShowTextDialog;

// Creates the viewer when there is none (a new one takes its view settings
// from the settings file last given to LoadPrinterSettings or
// SavePrinterSettings, unless APos is (0, -1)) and shows the file. A modal
// viewer is freed afterwards; a non-modal one stays and is reused.
void ShowTextFile(const QString &Title, const QString &TextFile, const QString &PrevCap1,
                  const QString &NextCap1, const QString &SrchText1, const QString &PrevCap2,
                  const QString &NextCap2, const QString &SrchText2, const QString &Filter,
                  QPoint APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                  const TPrinterSettings &PrtSettings, int CodePage = 0);
// Without section and error texts and filter; AtEnd shows the end, else the start.
void ShowPlainTextFile(const QString &Title, const QString &TextFile, QPoint APos,
                       TShowDlgType DlgType, TShowDlgButtons Buttons,
                       const TPrinterSettings &PrtSettings, bool AtEnd, int CodePage = 0);
// Prints a file without showing it (nothing when it does not exist) and
// frees the viewer (an open viewer closes).
void PrintTextFile(const QString &FileName, const TPrinterSettings &PrtSettings, int CodePage = 0);

// The printer settings of the keys "Printer", "TopMargin", "BottomMargin",
// "LeftMargin", "RightMargin", "FontName", "FontSize", "FontStyle" and
// "Orientation"; the Init values when IniName or Section is empty.
TPrinterSettings LoadPrinterSettings(const QString &IniName, const QString &Section);
void SavePrinterSettings(const QString &IniName, const QString &Section,
                         const TPrinterSettings &Settings);

class QCheckBox;
class QLineEdit;
class QRadioButton;

// The viewer's find dialog: a search text, match case, whole word and the
// direction. It stays open beside the viewer; Find next searches from the
// viewer's selection.
class TFindTextDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFindTextDialog(TShowTextDialog *Viewer);

  QString FindText() const;
  void SetFindText(const QString &Text);
  bool Down() const;
  void SetDown(bool Down);
  bool MatchCase() const;
  bool WholeWord() const;

  QLineEdit *edtFind;
  QCheckBox *cbMatchCase;
  QCheckBox *cbWholeWord;
  QRadioButton *rbUp;
  QRadioButton *rbDown;
  IconButton *btnFind;
  IconButton *btnCancel;

 protected:
  void hideEvent(QHideEvent *e) override;

 private:
  TShowTextDialog *FViewer;
};
