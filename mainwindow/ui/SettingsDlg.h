#pragma once

// The preferences dialog ("Program preferences"): nine pages chosen from a
// list at the left, a title above the page. It edits a TCvSettings record
// and changes nothing outside it until OK, and then only two things: the
// file manager's folder entry (FolderMenu.h) and the chosen settings
// folder ("IniPath", SetIniPath). Saving and applying the record is the
// caller's (the main window's settings command).

#include "BackupConsts.h"
#include "DialogParts.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class IconButton;
class TFloatEdit;
class TRangeEdit;
class TSvgIconList;

// The pages, in list order.
enum TPrefsPage : int {
  ppView,
  ppStart,
  ppShutdown,
  ppCopy,
  ppSecCopies,
  ppLog,
  ppPrinter,
  ppDirectories,
  ppOther,
  PrefsPageCount
};

// What the dialog needs to know of the program around it.
struct TPrefsContext {
  QString DefTaskDir;   // the default task folder
  QString AppPfad;      // the per-user settings folder
  QString ProgramFile;  // started by the folder entry
  QString Caption;      // the top line: program title and version
};

// One folder of the Directories page: "Default" or "Selected", the folder,
// a browse button and a hint line.
struct TFolderGroup {
  QGroupBox *Box = nullptr;
  QRadioButton *rbDefault = nullptr;
  QRadioButton *rbSelected = nullptr;
  QLineEdit *Edit = nullptr;
  QToolButton *Browse = nullptr;
  QLabel *Hint = nullptr;
  // The folder last chosen, kept while "Default" shows the default.
  QString Remembered;
  QString Title, Home, Start;
  std::function<QString()> Default;
};

class TPrefsDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TPrefsDialog(const TPrefsContext &Context, QWidget *parent = nullptr);
  ~TPrefsDialog() override;

  // Shows the dialog on page AIndex. True on OK; only then is CvSettings
  // changed (and the folder entry and the settings folder).
  bool Execute(int AIndex, TCvSettings &CvSettings);
  // Kept for the form's interface: the dialog stores nothing of its own.
  void LoadFromIni(const QString &IniName = QString(), const QString &IniSection = QString()) {
    Q_UNUSED(IniName);
    Q_UNUSED(IniSection);
  }

  // Shows page Index (a click in the list): refused, with a message, for
  // the printer page on a system without printers.
  void ShowSettingsPage(int Index);
  int OldPageIndex = -1;

  // Where the dialog asks the desktop; tests replace them.
  static inline std::function<QStringList()> PrinterNames;
  static inline std::function<QString()> DefaultPrinterName;
  // The folder dialog (SelectFolder): title, home folder, folder in and out.
  static inline std::function<bool(const QString &, const QString &, QString &)> SelectFolderFn;
  // The selection of the default task: the file in and out.
  static inline std::function<bool(QString &)> GetDefaultTaskFn;

  QListWidget *lbPages;
  QLabel *laTop;
  QLabel *paTitle;
  QStackedWidget *pcPages;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;
  TSvgIconList *imlStyle;

  // View
  QRadioButton *rbFileCount, *rbFileSize;
  QCheckBox *cbStatusOnTop, *cbSound, *cbNotifications, *cbShowTips, *cbDarkMode;
  QGroupBox *rgStyle;
  QRadioButton *rbStyleDefault, *rbStylePlain;
  QLabel *imgStyle;
  TRangeEdit *reWait;
  QPushButton *bbBgCol, *bbFgCol;
  QWidget *pbComment;
  // Program start
  QCheckBox *cbSplash, *cbNotify, *cbScan, *cbUpdate, *cbProxy;
  TRangeEdit *reStartup;
  QLineEdit *edProxy, *edUser, *edProxyPwd;
  TRangeEdit *rePort;
  QToolButton *bbPassword;
  QLabel *laEventLog;
  // Shutdown
  QRadioButton *rbPowerOff, *rbRestart, *rbHybrid;
  QCheckBox *cbLock;
  TRangeEdit *reDownDelay;
  // Copy
  QListWidget *lbNoCompList;
  QPushButton *btnAdd, *btnRemove, *btnChange, *btnDefault;
  TRangeEdit *reBufSize, *reFtpBufSize;
  QRadioButton *rbNoComp, *rbZipComp, *rbGzComp;
  // Security copies
  QLineEdit *edBakPrefix, *edBakSuffix, *edSyncPrefix, *edSyncSuffix;
  QComboBox *cbFileDate;
  // Log
  QComboBox *cbLogMode;
  QCheckBox *cbWarning, *cbPrint, *cbDelLog, *cbVerify, *cbRestore, *cbCleanup;
  QRadioButton *rbDefLog, *rbTaskLog;
  TRangeEdit *reSize;
  QLabel *laSizeUnit;
  QRadioButton *rbBinary, *rbDecimal;
  QLineEdit *edMailPrefix;
  TRangeEdit *reCount;
  QComboBox *cbTimeUnit;
  QRadioButton *rbLogDelUser, *rbLogDelAuto;
  // Printer
  QComboBox *cxPrinter;
  QRadioButton *rbPortrait, *rbLandscape;
  TFloatEdit *edLeft, *edTop, *edRight, *edBottom;
  QLineEdit *edFont;
  QToolButton *bbFont;
  // Directories: task, log, ini, temporary folder
  enum { fgTask, fgLog, fgIni, fgTemp };
  std::array<TFolderGroup, 4> Folders;
  QLabel *laIniNote;
  // Other
  QLineEdit *edDefaultTask;
  QToolButton *bbDefaultTask;
  QCheckBox *cbContextMenu;
  TRangeEdit *reMinPwd, *reMaxWait;
  QCheckBox *cbWizard, *cbVssLog, *cbSmtpLog;
  QLineEdit *edDriveId;

  // The values being edited outside the controls.
  QString FFontName;
  qint32 FFontSize = 10;
  TFontStyles FFontStyle;
  QColor FComBgCol, FComFgCol;
  QString ProxyPwd;
  QStringList CustomColors;  // "ColorA=..".."ColorP=.."

 protected:
  // OK is refused while a range edit that does not clamp holds a value out
  // of its range.
  void done(int Result) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  QWidget *NewPage(const QString &Caption);
  void CreateViewPage();
  void CreateStartPage();
  void CreateShutdownPage();
  void CreateCopyPage();
  void CreateSecCopyPage();
  void CreateLogPage();
  void CreatePrinterPage();
  void CreateDirectoriesPage();
  void CreateOtherPage();
  void CreateFolderGroup(int Index, QWidget *Page, const QString &Caption);

  void LogLevelChanged(bool FromUser);
  void ShowStyleSample();
  void ShowProxyPassword();
  void ShowFont();
  void PickColor(bool Background);
  void AddExtension();
  void ChangeExtension();
  void RemoveExtensions();
  void DefaultExtensions();
  void FolderDefaultClicked(int Index);
  void FolderSelectedClicked(int Index);
  void BrowseFolder(int Index);
  void SelectDefaultTask();
  void ContextMenuClicked(bool Checked);
  bool RangesValid();

  TPrefsContext FContext;
  QStringList FPrinters;
  QStringList FPages;  // the page captions
  QString FIniInitial;
  bool FBrowsing = false;
};
using TSettingsDialog = TPrefsDialog;

// Keeps Color among the colour dialog's custom colours Colors ("ColorA=.."
// to "ColorP=..", "FFFFFFFF" a free entry): nothing when it is there, else
// in the first free entry, else appended while there are fewer than 16,
// else in entry Slot (0 for the background colour, 1 for the font colour).
// Colours are six hexadecimal digits of the Windows colour value (BBGGRR).
void AddCustomColor(QStringList &Colors, qint32 Color, int Slot);

// The file dialog that chooses the default task for one-click backup,
// starting at Task (in) and giving the chosen file (out); false when
// cancelled.
bool SelectDefaultTaskFile(QWidget *Parent, QString &Task);

// Creates the dialog (its LoadFromIni does nothing), runs it on page
// AIndex and frees it: true on OK.
bool EditPreferences(int AIndex, TCvSettings &CvSettings, const TPrefsContext &Context);
