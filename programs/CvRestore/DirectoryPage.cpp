/*
 * Lets the user choose which files of a backup folder or zip archive to restore, and starts the
 * preview or the restore of that choice. The widgets, FBakMode and FileFilter hold the state;
 * ReadSettings and WriteSettings exchange it with the "Config" section, and ScanOptions turns it
 * into one options object for both preview and restore. Both paths first pass CheckFolder and then
 * branch on SplitZipPath, as archives and plain folders are read by different code. Dialogs are
 * reached through replaceable hooks, which the constructor fills with defaults.
 */
#include "DirectoryPage.h"

#include "DirectoryRestore.h"
#include "DirectoryRestoreZip.h"
#include "FilterDlg.h"
#include "IniFileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "PreviewDlg.h"
#include "PwdDlg.h"
#include "RestoreHelpers.h"
#include "ShowMessageDlg.h"
#include "StatusWindow.h"
#include "StringUtils.h"
#include "Translation.h"
#include "WinUtils.h"
#include "ZipUtils.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString kConfig = QStringLiteral("Config");

// Days since 1899-12-30, as the settings file keeps a date.
constexpr qint64 kDayZero = 2415019;  // QDate(1899, 12, 30).toJulianDay()

// Day 0 is 1899-12-30, so 45292 gives Julian day 2460311, which is 2024-01-01. DayNumber is the
// exact inverse.
QDate DateFromDayNumber(int Day) { return QDate::fromJulianDay(kDayZero + Day); }
int DayNumber(const QDate &Date) { return int(Date.toJulianDay() - kDayZero); }

QPushButton *Button(QWidget *Parent, const QString &Text, const QString &Hint = QString()) {
  auto *b = new QPushButton(Text, Parent);
  if (!Hint.isEmpty()) b->setToolTip(Hint);
  return b;
}

}  // namespace

QString FilterDescription(const TTextFilter &Filter) {
  switch (Filter.Mode()) {
    case fmInclude: return SafeFormat(_("only %s"), {Filter.Filter()});
    case fmExclude: return SafeFormat(_("all except %s"), {Filter.Filter()});
    default: return _("All files");
  }
}

// When the key is absent the default is today's day number, so the result is the current date.
QDate SettingsDate(const TMemIniFile &Ini, const QString &Key) {
  return DateFromDayNumber(Ini.ReadInteger(kConfig, Key, DayNumber(QDate::currentDate())));
}

void WriteSettingsDate(TMemIniFile &Ini, const QString &Key, const QDate &Date) {
  Ini.WriteInteger(kConfig, Key, DayNumber(Date));
}

// The hooks keep the bare Anchor pointer and work out the position at each call, so Anchor must
// live as long as they can be called.
void TSourcePageHooks::SetDefaults(QWidget *Anchor) {
  ShowError = [Anchor](const QString &Text) { ShowErrorMsgAt(TopLeftPos(Anchor), Text); };
  Confirm = [Anchor](const QString &Text) { return ConfirmMsgAt(TopLeftPos(Anchor), Text); };
  AskPasswordSkip = [Anchor](const QString &Prompt, QByteArray &Password) {
    const int r = QueryAnsiPassword(Anchor->window()->windowTitle(), Prompt, true, Password);
    // Any answer other than OK or Cancel counts as Skip, so only an explicit Cancel is reported as
    // paCancel.
    return r == mrOk ? paOk : r == mrCancel ? paCancel : paSkip;
  };
}

TDirectoryPage::TDirectoryPage(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("tsDir"));
  auto *top = new QVBoxLayout(this);

  auto *filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(_("File filter"), this));
  edDFileFilter = new QLineEdit(this);
  edDFileFilter->setReadOnly(true);
  filterRow->addWidget(edDFileFilter, 1);
  bbDFilter = Button(this, _("Settings"), _("Edit filename filter"));
  filterRow->addWidget(bbDFilter);
  top->addLayout(filterRow);
  lbDRegular = new QLabel(_("As regular expression"), this);
  top->addWidget(lbDRegular);

  cbSubdirs = new QCheckBox(_("Include subdirectories"), this);
  cbSubdirs->setChecked(true);
  cbEmptyDirs = new QCheckBox(_("Restore empty subdirectories"), this);
  top->addWidget(cbSubdirs);
  top->addWidget(cbEmptyDirs);

  gbBakFiles = new QGroupBox(_("Security copies created on backup"), this);
  auto *grid = new QGridLayout(gbBakFiles);
  grid->addWidget(
      new QLabel(_("Restore the latest version of each file relative to a given date"), gbBakFiles),
      0, 0, 1, 4);
  rbBakIgnore = new QRadioButton(_("Ignore"), gbBakFiles);
  rbBakExclude = new QRadioButton(_("Exclude"), gbBakFiles);
  rbBakUse = new QRadioButton(_("Include"), gbBakFiles);
  grid->addWidget(rbBakIgnore, 1, 0);
  grid->addWidget(rbBakExclude, 1, 1);
  grid->addWidget(rbBakUse, 1, 2);
  grid->addWidget(new QLabel(_("Filename suffix"), gbBakFiles), 2, 0);
  edtBakSuffix = new QLineEdit(DefaultBakSuffix, gbBakFiles);
  grid->addWidget(edtBakSuffix, 2, 1);
  bbResetSuffix = Button(gbBakFiles, _("Use default suffix"));
  grid->addWidget(bbResetSuffix, 2, 2);
  dtpBakDate = new QDateEdit(QDate::currentDate(), gbBakFiles);
  dtpBakDate->setCalendarPopup(true);
  grid->addWidget(dtpBakDate, 3, 1);
  bbBakToday = Button(gbBakFiles, _("Set to today"));
  grid->addWidget(bbBakToday, 3, 2);
  top->addWidget(gbBakFiles);

  bbPreviewDir = Button(this, _("Preview"), _("Show selected files"));
  top->addWidget(bbPreviewDir, 0, Qt::AlignLeft);
  top->addStretch(1);

  // Needs cbSubdirs to exist already, since its pointer is captured by the hooks.
  SetDefaults(cbSubdirs);
  EditFilter = [](TTextFilter &Filter) {
    // The leading "::" picks the global function; without it the name would mean the hook that is
    // being assigned here.
    return ::EditFilter(_("Filter for filenames"), _("Restore files"), true, true, Filter);
  };
  ShowPreview = [](const QString &Title, const QString &Base, const QString &Hint, bool NotEmpty,
                   const TPreviewLines &Lines) {
    TPreviewOptions options;
    if (NotEmpty) options.Include(poNotEmpty);
    PreviewBackupFiles(Title, Base, Hint, options, Lines);
  };

  // The signal is clicked, not toggled: setChecked inside SetBakMode does not emit it, so the
  // method is not entered again.
  connect(rbBakIgnore, &QRadioButton::clicked, this, [this] { SetBakMode(bmIgnore); });
  connect(rbBakExclude, &QRadioButton::clicked, this, [this] { SetBakMode(bmExclude); });
  connect(rbBakUse, &QRadioButton::clicked, this, [this] { SetBakMode(bmInclude); });
  connect(bbResetSuffix, &QPushButton::clicked, this,
          [this] { edtBakSuffix->setText(DefaultBakSuffix); });
  connect(bbBakToday, &QPushButton::clicked, this,
          [this] { dtpBakDate->setDate(QDate::currentDate()); });
  connect(bbDFilter, &QPushButton::clicked, this, [this] { bbFilterClick(); });
  connect(bbPreviewDir, &QPushButton::clicked, this, [this] {
    // Without a SourceFolder hook the folder is empty, which CheckFolder tests for; without
    // UnpackOptions the default run options apply.
    PreviewDirectory(SourceFolder ? SourceFolder() : QString(),
                     UnpackOptions ? UnpackOptions() : TRestoreRunOptions());
  });
  // Comes after all widgets are made, because it checks a radio button and enables or disables the
  // suffix and date fields.
  SetBakMode(bmIgnore);
  ShowFilterText();
}

void TDirectoryPage::ReadSettings(const TMemIniFile &Ini) {
  cbSubdirs->setChecked(Ini.ReadBool(kConfig, QStringLiteral("SubDirs"), true));
  cbEmptyDirs->setChecked(Ini.ReadBool(kConfig, QStringLiteral("EmptyDirs"), false));
  edtBakSuffix->setText(Ini.ReadString(kConfig, QStringLiteral("BakSuffix"), DefaultBakSuffix));
  dtpBakDate->setDate(SettingsDate(Ini, QStringLiteral("BakDate")));
  SetBakMode(Ini.ReadInteger(kConfig, QStringLiteral("BakCopies"), bmIgnore));
  // One number holds two settings: bit 8 marks a regular expression and the low three bits are the
  // mode, limited to 0..2. So 9 means mode 1 with a regular expression, and 7 is cut down to mode
  // 2.
  const int mode = Ini.ReadInteger(kConfig, QStringLiteral("FilterMode"), 0);
  FileFilter.SetRegular((mode & 8) != 0);
  FileFilter.SetMode(TFilterMode(qBound(0, mode & 7, 2)));
  QString text = Ini.ReadString(kConfig, QStringLiteral("Filter"), FileFilter.MatchAll());
  // An empty text or "*.*" is taken as the pattern that matches everything.
  if (text.isEmpty() || text == QLatin1String("*.*")) text = FileFilter.MatchAll();
  try {
    FileFilter.SetFilter(text);
  } catch (const EFilterError &) {
    // A broken filter in the file is ignored: the filter keeps matching all.
  }
  // A plain "*" selects nothing in particular, so the filter is switched off. This also keeps a
  // stored exclude mode from leaving out every file.
  if (!FileFilter.Regular() && FileFilter.Filter() == QLatin1String("*")) FileFilter.SetMode(fmOff);
  ShowFilterText();
}

void TDirectoryPage::WriteSettings(TMemIniFile &Ini) const {
  Ini.WriteBool(kConfig, QStringLiteral("SubDirs"), cbSubdirs->isChecked());
  Ini.WriteBool(kConfig, QStringLiteral("EmptyDirs"), cbEmptyDirs->isChecked());
  Ini.WriteInteger(kConfig, QStringLiteral("BakCopies"), FBakMode);
  Ini.WriteString(kConfig, QStringLiteral("BakSuffix"), edtBakSuffix->text());
  WriteSettingsDate(Ini, QStringLiteral("BakDate"), dtpBakDate->date());
  // Packs the two settings the way ReadSettings takes them apart: mode 2 with a regular expression
  // is written as 10.
  Ini.WriteInteger(kConfig, QStringLiteral("FilterMode"),
                   int(FileFilter.Mode()) | (FileFilter.Regular() ? 8 : 0));
  Ini.WriteString(kConfig, QStringLiteral("Filter"), FileFilter.Filter());
}

// Any value other than bmExclude and bmInclude, such as a stray number from the settings file,
// becomes bmIgnore. FBakMode, the radio buttons and the enabled fields are set together here, so a
// change of mode should go through this method.
void TDirectoryPage::SetBakMode(qint32 Mode) {
  FBakMode = Mode == bmExclude || Mode == bmInclude ? Mode : bmIgnore;
  (FBakMode == bmExclude   ? rbBakExclude
   : FBakMode == bmInclude ? rbBakUse
                           : rbBakIgnore)
      ->setChecked(true);
  // The suffix matters for both excluding and including copies, the date only for including. The
  // comparison relies on bmIgnore being the lowest of the three modes.
  edtBakSuffix->setEnabled(FBakMode > bmIgnore);
  dtpBakDate->setEnabled(FBakMode == bmInclude);
  bbBakToday->setEnabled(FBakMode == bmInclude);
}

void TDirectoryPage::ShowFilterText() {
  edDFileFilter->setText(FilterDescription(FileFilter));
  lbDRegular->setVisible(FileFilter.Regular());
}

void TDirectoryPage::bbFilterClick() {
  // The hook edits FileFilter in place; when it returns false, neither the shown text is renewed
  // nor the signal sent.
  if (!EditFilter || !EditFilter(FileFilter)) return;
  ShowFilterText();
  emit FilterChanged();
}

// For an archive the subdirectory box and the security copy group are hidden, not reset: they keep
// their values, and ScanOptions still copies them.
void TDirectoryPage::SourceChanged(const QString &Folder) {
  const bool folder = !IsZipPath(Folder);
  cbSubdirs->setVisible(folder);
  gbBakFiles->setVisible(folder);
}

// Takes a snapshot, so later changes on the page do not reach a scan that has begun. The unpack
// settings are passed in because they are not kept on this page: the preview gets them from a
// hook, the restore from its run.
TDirectoryScanOptions TDirectoryPage::ScanOptions(const TRestoreRunOptions &Unpack) const {
  TDirectoryScanOptions o;
  o.Unpack = Unpack;
  o.Filter.Assign(FileFilter);
  o.BakMode = FBakMode;
  o.BakSuffix = edtBakSuffix->text();
  o.BakDate = dtpBakDate->date();
  o.SubDirs = cbSubdirs->isChecked();
  o.EmptyDirs = cbEmptyDirs->isChecked();
  return o;
}

bool TDirectoryPage::CheckFolder(const QString &Folder) {
  QString archive = Folder;
  QString inner;
  // On success archive is cut down to the archive file itself, and inner gets the rest. Only the
  // archive's existence is checked here, not that of the folder inside it.
  if (SplitZipPath(archive, inner)) {
    if (FileExistsXL(archive)) return true;
    ShowError(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {archive}));
    return false;
  }
  if (Folder.isEmpty() || !DirectoryExistsXL(Folder)) {
    ShowError(SafeFormat(_("Directory \"%s\" not found!"), {Folder}));
    return false;
  }
  return true;
}

void TDirectoryPage::PreviewDirectory(const QString &Folder, const TRestoreRunOptions &Unpack) {
  if (!CheckFolder(Folder)) return;
  const TDirectoryScanOptions options = ScanOptions(Unpack);
  TStatusWindow *status = StatusWindow();
  status->ShowStatus(TopLeftPos(bbPreviewDir), _("Scanning directories"), QString(), true, 10);
  TScanHooks hooks;
  hooks.Stopped = [status] { return status->Stopped; };
  hooks.Status = [status](const QString &Dir) {
    status->SetStatus(Dir);
    // Processing events here is what lets a click on the status window's stop button set Stopped
    // while the scan is still running in this thread.
    QCoreApplication::processEvents();
  };
  hooks.Found = [status](int N) {
    status->SetInfo(_("Found: ") + FormatCount(_("No files"), _("1 file"), _("%u files"), N));
  };
  TDirectoryPreview preview;
  QString base = Folder;
  QString inner;
  // From here base is the archive's path for a zip source. That branch is given no hooks, so it
  // reports no progress and does not ask Stopped.
  if (SplitZipPath(base, inner)) {
    try {
      PreviewZipContents(base, inner, options, preview);
    } catch (const EZipError &e) {
      status->hide();
      ShowError(e.Message());
      return;
    }
  } else {
    ::PreviewDirectory(Folder, QString(), options, preview, hooks);
  }
  // Hidden before the preview opens. Stopped is not looked at again, so a scan that was broken off
  // still shows the lines collected by then.
  status->hide();
  ShowPreview(_("Files selected for restore"), base, DirectoryPreviewHint(preview, options),
              !options.EmptyDirs, preview.Lines);
}

// Expects a run already begun, as the destination is read from Run; it neither begins nor finishes
// it. Until the checks and questions are passed it returns the untouched result, so the caller can
// tell a refused start by Done.
TDirectoryRunResult TDirectoryPage::RestoreWholeDirectory(TRestoreRun &Run, const QString &Folder) {
  TDirectoryRunResult result;
  if (!CheckFolder(Folder)) return result;
  // The trailing "/" is removed for the folder checks: "/data/" becomes "/data", while a lone "/"
  // stays.
  QString target = Run.Target();
  while (target.size() > 1 && target.endsWith(u'/')) target.chop(1);
  bool created = false;
  if (!DirectoryExistsXL(target)) {
    if (!Confirm(_("Destination directory not found - create?"))) return result;
    if (!ForceDirectoriesXL(target)) {
      ShowError(SafeFormat(_("Directory \"%s\" not found!"), {target}));
      return result;
    }
    // Passed on to the folder restore, which thereby learns that the destination did not exist
    // before.
    created = true;
  } else if (!DirectoryIsEmptyXL(target) &&
             !Confirm(_("Destination directory not empty - start restore anyway?"))) {
    return result;
  }
  result.Done = true;
  // Cleared only now, so that a start refused above leaves the error list of the previous run in
  // place.
  Run.ErrorList.clear();

  // The password question offers Skip here: a skipped file is no error.
  TSkipPasswordScope skip(Run, AskPasswordSkip);
  // A reference into skip, not a copy: the hooks set here belong to the scope object, which is
  // declared before restore and so outlives it.
  TRestoreHooks &hooks = skip.Hooks;
  hooks.ShowFileName = ShowFileName;
  hooks.ShowRestoreCount = ShowRestoreCount;
  const TDirectoryScanOptions options = ScanOptions(Run.Options);
  TDirectoryRestore restore(options, hooks);
  QString archive = Folder;
  QString inner;
  if (SplitZipPath(archive, inner)) {
    try {
      RestoreDirectoryFromZip(Run, skip, archive, inner, options, restore);
    } catch (const EZipError &e) {
      // A failure of the archive itself counts as one error, is logged and shown, and does not
      // leave the method: the counts reached so far are still returned.
      ++restore.Errors;
      Run.AddLogLine(QStringLiteral("  *** ") + e.Message());
      ShowError(e.Message());
    }
  } else {
    restore.Run(Folder, target, created);
  }
  result.Restored = restore.Restored;
  result.Examined = restore.Examined;
  result.Errors = restore.Errors;
  return result;
}
