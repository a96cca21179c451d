/*
 * Builds and runs the modal preferences dialog, a list of page names beside stacked pages. The
 * constructor creates the pages and wires their handlers, and Execute copies a TCvSettings record
 * into the controls, shows the dialog and writes the controls back after OK. In between, the
 * handlers change only the controls and the dialog's own members (colours, font, proxy password,
 * folder groups), so a cancelled dialog leaves the record as it was. OK passes through done, which
 * keeps the dialog open while RangesValid finds a number out of range. Page position, list row and
 * title have to stay in step, which ShowSettingsPage takes care of.
 */
#include "SettingsDlg.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "FolderMenu.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "InitProg.h"
#include "InputTextDlg.h"
#include "NumberEd.h"
#include "PathUtils.h"
#include "ProgramSettings.h"
#include "PwdDlg.h"
#include "ShellDirDlg.h"
#include "SettingsFile.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum Glyph { glOk, glCancel };

const char PasswordMask[] = "\u25CF";  // one per character of the password
// N_ only marks the text for translation; it is translated by _() at the moment it is shown.
const char *const CommandLineHint =
    N_("The path was specified in the command line and cannot be changed");

// Colour values hold red in the lowest byte, then green, then blue. 0x00FF8000 gives red 0, green
// 128 and blue 255.
QColor FromColorValue(qint32 Value) {
  return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}
// Inverse of FromColorValue. The alpha part is dropped, so the top byte is always zero.
qint32 ToColorValue(const QColor &Color) {
  return qint32(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}
// Six upper-case hex digits in the byte order of the colour value, so red comes last: pure red is
// 255 and gives "0000FF". The mask removes the top byte, which keeps the text at six digits even
// for a negative value.
QString ColorText(qint32 Value) {
  return QStringLiteral("%1").arg(quint32(Value) & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Creates a number field and its up/down buttons. The buttons are named like the field with "Up"
// added, and RangeRow and CreateLogPage find them by that name. With Clamped false the field must
// also be listed in RangesValid, because Execute reads such a field as it is; with Clamped true
// Execute reads it through the function Clamped.
TRangeEdit *NewRange(QWidget *Parent, const char *Name, qint64 Min, qint64 Max, bool Clamped,
                     int Step = 1) {
  auto *edit = new TRangeEdit(Parent);
  edit->setObjectName(QLatin1String(Name));
  edit->SetMinValue(Min);
  edit->SetMaxValue(Max);
  edit->SetRangeCheck(!Clamped);
  edit->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit->setMaximumWidth(90);
  auto *updown = new TNumUpDown(Parent);
  updown->setObjectName(QLatin1String(Name) + QStringLiteral("Up"));
  updown->SetAssociate(edit);
  updown->SetIncrement(Step);
  return edit;
}

// A range edit with its up/down buttons and a unit text in one row.
QHBoxLayout *RangeRow(TRangeEdit *Edit, const QString &Unit, QLabel **UnitLabel = nullptr) {
  auto *row = new QHBoxLayout;
  row->addWidget(Edit);
  // The buttons are looked up below the field's parent, so both must have been created with the
  // same parent, as NewRange does. A field without buttons just gets its unit text.
  if (auto *up = Edit->parentWidget()->findChild<TNumUpDown *>(Edit->objectName() + "Up"))
    row->addWidget(up);
  auto *unit = new QLabel(Unit, Edit->parentWidget());
  unit->setObjectName(Edit->objectName() + QStringLiteral("Unit"));
  if (UnitLabel) *UnitLabel = unit;
  row->addWidget(unit);
  row->addStretch(1);
  return row;
}

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression. The names are not only decoration: lookups by findChild depend on them.
template <class W>
W *Named(W *Widget, const char *Name) {
  Widget->setObjectName(QLatin1String(Name));
  return Widget;
}

// The value of a range edit that clamps: a value left out of range by
// pressing OK in the field counts as its nearest limit.
qint32 Clamped(TRangeEdit *Edit) {
  // With limits 1 to 20, a 45 left in the field becomes 20 and a 0 becomes 1. The limits must be
  // in order, as std::clamp requires.
  return qint32(std::clamp(Edit->Value(), Edit->MinValue(), Edit->MaxValue()));
}

bool FolderExists(const QString &Dir) { return !Dir.isEmpty() && QFileInfo(Dir).isDir(); }

// Dir, or its nearest parent that exists; Home when none does.
QString ExistingParent(QString Dir, const QString &Home) {
  // Goes up one level per round. If only "/data" exists, "/data/a/b" becomes "/data/a" and then
  // "/data", which is returned.
  while (!Dir.isEmpty() && !QFileInfo(Dir).isDir()) {
    // The folder fields hold a trailing delimiter. cleanPath removes it, so that path() gives the
    // real parent at once instead of the same folder without the delimiter.
    const QString parent = QFileInfo(QDir::cleanPath(Dir)).path();
    // A root is its own parent, and a bare relative name has the parent ".". Neither can lead to
    // an existing folder, and without this test a missing drive would keep the loop running for
    // ever.
    if (parent == Dir || parent == QLatin1String(".")) return Home;
    Dir = parent;
  }
  return Dir.isEmpty() ? Home : Dir;
}

// The comment lines' preview: the background colour, and "==> " with the
// translated "Comment line" in bold in the font colour.
class TCommentPreview : public QWidget {
 public:
  // The preview keeps no colours of its own. It reads the dialog's two colour members each time it
  // paints, so after a change a call of update() is enough.
  TCommentPreview(TPrefsDialog *Dialog, QWidget *Parent) : QWidget(Parent), FDialog(Dialog) {
    setMinimumSize(180, 24);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), FDialog->FComBgCol);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(FDialog->FComFgCol);
    p.drawText(rect().adjusted(4, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("==> ") + _("Comment line"));
  }

 private:
  TPrefsDialog *FDialog;
};

}  // namespace

// Puts a colour into the list of custom colours, whose entries look like "ColorA=0000FF". An entry
// with FFFFFFFF is free; white itself has only six digits and so is not mistaken for one. The
// first entry that has the same colour or is free ends the search. Otherwise a list shorter than
// 16 grows, and Slot counts only when the list is full.
void AddCustomColor(QStringList &Colors, qint32 Color, int Slot) {
  const QString text = ColorText(Color);
  for (QString &entry : Colors) {
    const QString value = entry.section(QLatin1Char('='), 1);
    if (value.compare(text, Qt::CaseInsensitive) == 0) return;
    if (value.compare(QLatin1String("FFFFFFFF"), Qt::CaseInsensitive) == 0) {
      entry = entry.section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + text;
      return;
    }
  }
  // The letter follows from the position: with two entries present the new one is named "ColorC".
  // The limit of 16 ends the names at "ColorP".
  if (Colors.size() < 16) {
    Colors << QStringLiteral("Color") + QChar(char16_t(u'A' + Colors.size())) + QLatin1Char('=') +
                  text;
  } else if (Slot >= 0 && Slot < Colors.size()) {
    // The name before the "=" stays and only the colour behind it is replaced.
    Colors[Slot] = Colors[Slot].section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + text;
  }
}

// ---- Creation ----------------------------------------------------------------------------

TPrefsDialog::TPrefsDialog(const TPrefsContext &Context, QWidget *parent)
    : TModalForm(parent), FContext(Context) {
  setObjectName(QStringLiteral("PrefsDialog"));
  setWindowTitle(_("Program preferences"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  imlStyle = new TSvgIconList({QStringLiteral("ok")}, 32, this);

  auto *main = new QVBoxLayout(this);
  laTop = Named(new QLabel(this), "laTop");
  main->addWidget(laTop);
  auto *body = new QHBoxLayout;
  lbPages = Named(new QListWidget(this), "lbPages");
  lbPages->setMaximumWidth(170);
  body->addWidget(lbPages);
  auto *right = new QVBoxLayout;
  paTitle = Named(new QLabel(this), "paTitle");
  QFont title = paTitle->font();
  title.setBold(true);
  paTitle->setFont(title);
  paTitle->setFrameShape(QFrame::StyledPanel);
  paTitle->setMargin(4);
  right->addWidget(paTitle);
  pcPages = Named(new QStackedWidget(this), "pcPages");
  right->addWidget(pcPages, 1);
  body->addLayout(right, 1);
  main->addLayout(body, 1);
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, glOk, glCancel, OKBtn, CancelBtn);

  // The order of these calls sets the page numbers, since NewPage appends. It must agree with the
  // entries array below and with the pp constants that ShowSettingsPage compares with.
  CreateViewPage();
  CreateStartPage();
  CreateShutdownPage();
  CreateCopyPage();
  CreateSecCopyPage();
  CreateLogPage();
  CreatePrinterPage();
  CreateDirectoriesPage();
  CreateOtherPage();
  static const char *entries[PrefsPageCount] = {
      N_("View"), N_("Program start"), N_("Shutdown"),    N_("Copy"), N_("Security copies"),
      N_("Log"),  N_("Printer"),       N_("Directories"), N_("Other")};
  for (const char *entry : entries) lbPages->addItem(_(entry));
  // Row is -1 when the list has no current entry. The comparison with the shown page skips a
  // change of row that needs no change of page.
  connect(lbPages, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Row >= 0 && Row != pcPages->currentIndex()) ShowSettingsPage(Row);
  });

  // PrinterNames, when set, replaces Qt's list of printers. The combo box is filled in the same
  // order as FPrinters, so Execute can use a position in FPrinters as the combo box index.
  FPrinters = PrinterNames ? PrinterNames() : QPrinterInfo::availablePrinterNames();
  cxPrinter->addItems(FPrinters);
  // -1 means that no page has been shown yet; ShowSettingsPage then falls back to page 0.
  OldPageIndex = -1;
  // The date formats of security-copy names, shown with the current time.
  const QDateTime now = QDateTime::currentDateTime();
  // The position in the combo box is the number stored as FileDateFormat, so the entries must stay
  // in the order of the table and must not be sorted.
  for (const TFileDateFormat &format : FileDateFormats)
    cbFileDate->addItem(FormatDateTimeText(format.Fmt, now));
  resize(760, 520);
}

TPrefsDialog::~TPrefsDialog() = default;

// Adds the page and its title at the same position in pcPages and FPages. ShowSettingsPage uses
// one index for both, so pages have to be added through this method.
QWidget *TPrefsDialog::NewPage(const QString &Caption) {
  auto *page = new QWidget(pcPages);
  FPages << Caption;
  pcPages->addWidget(page);
  return page;
}

void TPrefsDialog::CreateViewPage() {
  QWidget *page = NewPage(_("View settings"));
  page->setObjectName(QStringLiteral("tsView"));
  auto *l = new QVBoxLayout(page);
  auto *progress = new QGroupBox(_("Progress display"), page);
  auto *pl = new QHBoxLayout(progress);
  rbFileCount = Named(new QRadioButton(_("from file count"), progress), "rbFileCount");
  rbFileSize = Named(new QRadioButton(_("from file size"), progress), "rbFileSize");
  pl->addWidget(rbFileCount);
  pl->addWidget(rbFileSize);
  l->addWidget(progress);
  cbStatusOnTop = Named(new QCheckBox(_("Show always on top"), page), "cbStatusOnTop");
  cbSound = Named(new QCheckBox(_("Play sound"), page), "cbSound");
  cbNotifications = Named(new QCheckBox(_("Show desktop notifications"), page), "cbNotifications");
  cbShowTips = Named(new QCheckBox(_("Show tooltips"), page), "cbShowTips");
  cbDarkMode = Named(new QCheckBox(_("Allow dark mode"), page), "cbDarkMode");
  for (QWidget *w : {static_cast<QWidget *>(cbStatusOnTop), static_cast<QWidget *>(cbSound),
                     static_cast<QWidget *>(cbNotifications), static_cast<QWidget *>(cbShowTips),
                     static_cast<QWidget *>(cbDarkMode)})
    l->addWidget(w);

  rgStyle = Named(new QGroupBox(_("Icons:"), page), "rgStyle");
  auto *sl = new QHBoxLayout(rgStyle);
  rbStyleDefault = Named(new QRadioButton(_("default"), rgStyle), "rbStyleDefault");
  rbStylePlain = Named(new QRadioButton(_("plain"), rgStyle), "rbStylePlain");
  imgStyle = Named(new QLabel(rgStyle), "imgStyle");
  sl->addWidget(rbStyleDefault);
  sl->addWidget(rbStylePlain);
  sl->addStretch(1);
  sl->addWidget(imgStyle);
  l->addWidget(rgStyle);
  // The two buttons exclude each other, so this one toggles whichever is chosen and one connection
  // is enough. Unlike clicked, toggled also comes when Execute sets the button.
  connect(rbStyleDefault, &QRadioButton::toggled, this, [this] { ShowStyleSample(); });

  auto *waitRow = new QHBoxLayout;
  waitRow->addWidget(new QLabel(_("Close messages after:"), page));
  // Out-of-range input is not refused here; Execute brings it to the nearest limit, for example 30
  // seconds to 20.
  reWait = NewRange(page, "reWait", 1, 20, true);
  waitRow->addLayout(RangeRow(reWait, _("seconds")));
  l->addLayout(waitRow);

  auto *comments = new QGroupBox(_("Comment lines"), page);
  auto *cl = new QHBoxLayout(comments);
  bbBgCol = Named(new QPushButton(_("Background"), comments), "bbBgCol");
  bbFgCol = Named(new QPushButton(_("Font"), comments), "bbFgCol");
  pbComment = new TCommentPreview(this, comments);
  pbComment->setObjectName(QStringLiteral("pbComment"));
  cl->addWidget(bbBgCol);
  cl->addWidget(bbFgCol);
  cl->addWidget(pbComment, 1);
  l->addWidget(comments);
  l->addStretch(1);
  connect(bbBgCol, &QPushButton::clicked, this, [this] { PickColor(true); });
  connect(bbFgCol, &QPushButton::clicked, this, [this] { PickColor(false); });
}

void TPrefsDialog::CreateStartPage() {
  QWidget *page = NewPage(_("Settings for program start"));
  page->setObjectName(QStringLiteral("tsStart"));
  auto *l = new QVBoxLayout(page);
  cbSplash = Named(new QCheckBox(_("Without splash screen"), page), "cbSplash");
  cbNotify =
      Named(new QCheckBox(_("Notification of failed backup on last logoff"), page), "cbNotify");
  cbScan =
      Named(new QCheckBox(_("Always scan directories on opening the task editor"), page), "cbScan");
  l->addWidget(cbSplash);
  l->addWidget(cbNotify);
  l->addWidget(cbScan);
  auto *delay = new QHBoxLayout;
  delay->addWidget(new QLabel(_("Delay of automatic backups after program start:"), page));
  reStartup = NewRange(page, "reStartup", MinStartupDelay, MaxStartupDelay, true);
  delay->addLayout(RangeRow(reStartup, _("seconds")));
  l->addLayout(delay);

  auto *updates = new QGroupBox(_("Updates"), page);
  auto *ul = new QGridLayout(updates);
  cbUpdate = Named(new QCheckBox(_("Check for updates"), updates), "cbUpdate");
  cbProxy = Named(new QCheckBox(_("Use proxy for updates"), updates), "cbProxy");
  ul->addWidget(cbUpdate, 0, 0, 1, 4);
  ul->addWidget(cbProxy, 1, 0, 1, 4);
  ul->addWidget(new QLabel(_("Server:"), updates), 2, 0);
  edProxy = Named(new QLineEdit(updates), "edProxy");
  ul->addWidget(edProxy, 2, 1);
  ul->addWidget(new QLabel(_("Port:"), updates), 2, 2);
  // Not clamped: a mistyped port such as 70000 is refused by RangesValid on OK rather than
  // silently turned into 65535.
  rePort = NewRange(updates, "rePort", 0, 65535, false);
  ul->addLayout(RangeRow(rePort, QString()), 2, 3);
  ul->addWidget(new QLabel(_("User name:"), updates), 3, 0);
  edUser = Named(new QLineEdit(updates), "edUser");
  ul->addWidget(edUser, 3, 1);
  ul->addWidget(new QLabel(_("Password:"), updates), 3, 2);
  auto *pwd = new QHBoxLayout;
  edProxyPwd = Named(new QLineEdit(updates), "edProxyPwd");
  // The field shows only marks in place of the characters. It is read-only so that typing cannot
  // change the marks without changing ProxyPwd.
  edProxyPwd->setReadOnly(true);
  bbPassword = Named(new QToolButton(updates), "bbPassword");
  bbPassword->setText(QStringLiteral("..."));
  bbPassword->setToolTip(_("Change password"));
  pwd->addWidget(edProxyPwd);
  pwd->addWidget(bbPassword);
  ul->addLayout(pwd, 3, 3);
  l->addWidget(updates);
  laEventLog = Named(new QLabel(_("Event logging enabled"), page), "laEventLog");
  l->addWidget(laEventLog);
  l->addStretch(1);
  // The input works on a local string, and ProxyPwd takes it over only when the input was
  // confirmed. The local string is handed to WipePassword in both cases.
  connect(bbPassword, &QToolButton::clicked, this, [this] {
    QString password = ProxyPwd;
    if (InputPasswordAt(BottomLeftPos(bbPassword), windowTitle(), _("Password:"), password)) {
      ProxyPwd = password;
      ShowProxyPassword();
    }
    WipePassword(password);
  });
}

void TPrefsDialog::CreateShutdownPage() {
  QWidget *page = NewPage(_("Settings for backups on shutdown"));
  page->setObjectName(QStringLiteral("tsShutdown"));
  auto *l = new QVBoxLayout(page);
  auto *mode = new QGroupBox(_("Action after backup"), page);
  auto *ml = new QVBoxLayout(mode);
  rbPowerOff = Named(new QRadioButton(_("Power off"), mode), "rbPowerOff");
  rbRestart = Named(new QRadioButton(_("Restart"), mode), "rbRestart");
  rbHybrid = Named(new QRadioButton(_("Allow hybrid sleep"), mode), "rbHybrid");
  ml->addWidget(rbPowerOff);
  ml->addWidget(rbRestart);
  ml->addWidget(rbHybrid);
  l->addWidget(mode);
  cbLock =
      Named(new QCheckBox(_("Lock computer during backups on logoff/shutdown"), page), "cbLock");
  l->addWidget(cbLock);
  auto *delay = new QHBoxLayout;
  delay->addWidget(new QLabel(_("Delay before shutdown:"), page));
  reDownDelay = NewRange(page, "reDownDelay", 0, 600, true);
  delay->addLayout(RangeRow(reDownDelay, _("seconds")));
  l->addLayout(delay);
  l->addStretch(1);
  // Uses toggled, so that it also acts when Execute checks the box. Power off is chosen before
  // hybrid sleep is disabled, otherwise a disabled button would stay selected.
  connect(cbLock, &QCheckBox::toggled, this, [this](bool Checked) {
    // A locked computer cannot be sent into hybrid sleep.
    if (Checked && rbHybrid->isChecked()) rbPowerOff->setChecked(true);
    rbHybrid->setEnabled(!Checked);
  });
}

void TPrefsDialog::CreateCopyPage() {
  QWidget *page = NewPage(_("Copy settings"));
  page->setObjectName(QStringLiteral("tsCopy"));
  auto *l = new QVBoxLayout(page);
  auto *types = new QGroupBox(_("File types not to be compressed"), page);
  auto *tl = new QHBoxLayout(types);
  lbNoCompList = Named(new QListWidget(types), "lbNoCompList");
  // Items find their place by their text, so a handler cannot expect a new item at the end.
  // AddExtension therefore works with the item itself, not with a row.
  lbNoCompList->setSortingEnabled(true);
  lbNoCompList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Eight columns of entries, as many rows as they need.
  lbNoCompList->setFlow(QListView::TopToBottom);
  lbNoCompList->setWrapping(true);
  lbNoCompList->setResizeMode(QListView::Adjust);
  lbNoCompList->setUniformItemSizes(true);
  lbNoCompList->setGridSize(QSize(60, 20));
  tl->addWidget(lbNoCompList, 1);
  auto *buttons = new QVBoxLayout;
  btnAdd = Named(new QPushButton(_("Add"), types), "btnAdd");
  btnRemove = Named(new QPushButton(_("Remove"), types), "btnRemove");
  btnChange = Named(new QPushButton(_("Change"), types), "btnChange");
  btnDefault = Named(new QPushButton(_("Default"), types), "btnDefault");
  for (QPushButton *b : {btnAdd, btnRemove, btnChange, btnDefault}) buttons->addWidget(b);
  buttons->addStretch(1);
  tl->addLayout(buttons);
  l->addWidget(types, 1);
  auto *buffers = new QFormLayout;
  reBufSize = NewRange(page, "reBufSize", 64, 16384, true, 64);
  reFtpBufSize = NewRange(page, "reFtpBufSize", 64, 16384, true, 64);
  buffers->addRow(_("Copy buffer:"), RangeRow(reBufSize, QStringLiteral("KiB")));
  buffers->addRow(_("FTP buffer:"), RangeRow(reFtpBufSize, QStringLiteral("KiB")));
  l->addLayout(buffers);
  auto *comp = new QGroupBox(_("Default compression"), page);
  auto *cl = new QHBoxLayout(comp);
  rbNoComp = Named(new QRadioButton(_("No compression"), comp), "rbNoComp");
  rbZipComp = Named(new QRadioButton(_("Compress as zip"), comp), "rbZipComp");
  rbGzComp = Named(new QRadioButton(_("Compress as gz"), comp), "rbGzComp");
  cl->addWidget(rbNoComp);
  cl->addWidget(rbZipComp);
  cl->addWidget(rbGzComp);
  l->addWidget(comp);
  connect(btnAdd, &QPushButton::clicked, this, [this] { AddExtension(); });
  connect(btnChange, &QPushButton::clicked, this, [this] { ChangeExtension(); });
  connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveExtensions(); });
  connect(btnDefault, &QPushButton::clicked, this, [this] { DefaultExtensions(); });
}

void TPrefsDialog::CreateSecCopyPage() {
  QWidget *page = NewPage(_("Settings for security copies"));
  page->setObjectName(QStringLiteral("tsSecCopies"));
  auto *l = new QFormLayout(page);
  edBakPrefix = Named(new QLineEdit(page), "edBakPrefix");
  edBakSuffix = Named(new QLineEdit(page), "edBakSuffix");
  edSyncPrefix = Named(new QLineEdit(page), "edSyncPrefix");
  edSyncSuffix = Named(new QLineEdit(page), "edSyncSuffix");
  cbFileDate = Named(new QComboBox(page), "cbFileDate");
  l->addRow(_("Prefix of backup directories:"), edBakPrefix);
  l->addRow(_("Suffix of backup files:"), edBakSuffix);
  l->addRow(_("Prefix of synchronization directories:"), edSyncPrefix);
  l->addRow(_("Suffix of synchronization files:"), edSyncSuffix);
  l->addRow(_("Date format:"), cbFileDate);
}

void TPrefsDialog::CreateLogPage() {
  QWidget *page = NewPage(_("Log settings"));
  page->setObjectName(QStringLiteral("tsLog"));
  auto *l = new QVBoxLayout(page);
  auto *level = new QHBoxLayout;
  level->addWidget(new QLabel(_("Log level:"), page));
  cbLogMode = Named(new QComboBox(page), "cbLogMode");
  cbLogMode->addItems({_("Off"), _("Short"), _("Long"), _("Verbose")});
  level->addWidget(cbLogMode);
  level->addStretch(1);
  l->addLayout(level);
  // Created without a text, because its meaning depends on the log level; LogLevelChanged sets the
  // text.
  cbWarning = Named(new QCheckBox(page), "cbWarning");
  cbPrint = Named(new QCheckBox(_("Print automatically after backup"), page), "cbPrint");
  l->addWidget(cbWarning);
  l->addWidget(cbPrint);
  auto *file = new QGroupBox(_("Log file"), page);
  file->setObjectName(QStringLiteral("gbLogFile"));
  auto *fl = new QVBoxLayout(file);
  rbDefLog = Named(new QRadioButton(_("Default log file"), file), "rbDefLog");
  rbTaskLog = Named(new QRadioButton(_("Task specific log file"), file), "rbTaskLog");
  cbDelLog = Named(new QCheckBox(_("Delete previous log entries"), file), "cbDelLog");
  fl->addWidget(rbDefLog);
  fl->addWidget(rbTaskLog);
  fl->addWidget(cbDelLog);
  l->addWidget(file);
  auto *tools = new QGroupBox(_("Create log"), page);
  auto *tl = new QHBoxLayout(tools);
  cbVerify = Named(new QCheckBox(_("During verification"), tools), "cbVerify");
  cbRestore = Named(new QCheckBox(_("During restore"), tools), "cbRestore");
  cbCleanup = Named(new QCheckBox(_("During cleanup"), tools), "cbCleanup");
  tl->addWidget(cbVerify);
  tl->addWidget(cbRestore);
  tl->addWidget(cbCleanup);
  l->addWidget(tools);
  auto *size = new QHBoxLayout;
  size->addWidget(new QLabel(_("Maximum size:"), page));
  // Not clamped, so RangesValid checks it on OK. The label of the unit is kept in laSizeUnit
  // because the text changes with the binary or decimal choice.
  reSize = NewRange(page, "reSize", 50, 10000, false, 100);
  size->addLayout(RangeRow(reSize, QStringLiteral("KiB"), &laSizeUnit));
  rbBinary = Named(new QRadioButton(_("Binary (KiB, MiB)"), page), "rbBinary");
  rbDecimal = Named(new QRadioButton(_("Decimal (kB, MB)"), page), "rbDecimal");
  auto *units = new QWidget(page);
  auto *unitsLayout = new QHBoxLayout(units);
  unitsLayout->setContentsMargins(0, 0, 0, 0);
  // Radio buttons exclude each other among those with the same parent. Giving both the same small
  // widget as parent makes them a pair of their own.
  rbBinary->setParent(units);
  rbDecimal->setParent(units);
  unitsLayout->addWidget(rbBinary);
  unitsLayout->addWidget(rbDecimal);
  size->addWidget(units);
  l->addLayout(size);
  auto *mail = new QHBoxLayout;
  mail->addWidget(new QLabel(_("Prefix of logs sent by mail:"), page));
  edMailPrefix = Named(new QLineEdit(page), "edMailPrefix");
  mail->addWidget(edMailPrefix);
  l->addLayout(mail);
  auto *del = new QGroupBox(_("Delete old log files"), page);
  auto *dl = new QHBoxLayout(del);
  dl->addWidget(new QLabel(_("older than"), del));
  reCount = NewRange(del, "reCount", 1, 999, false);
  dl->addWidget(reCount);
  // This row has a combo box where RangeRow would put the unit text, so the up/down buttons are
  // fetched by name here.
  if (auto *up = del->findChild<TNumUpDown *>(QStringLiteral("reCountUp"))) dl->addWidget(up);
  cbTimeUnit = Named(new QComboBox(del), "cbTimeUnit");
  cbTimeUnit->addItems({_("day(s)"), _("week(s)"), _("month(s)"), _("year(s)")});
  dl->addWidget(cbTimeUnit);
  rbLogDelUser = Named(new QRadioButton(_("On demand"), del), "rbLogDelUser");
  rbLogDelAuto = Named(new QRadioButton(_("Automatically on startup"), del), "rbLogDelAuto");
  dl->addWidget(rbLogDelUser);
  dl->addWidget(rbLogDelAuto);
  l->addWidget(del);
  l->addStretch(1);

  // activated comes only from the user, not from setCurrentIndex. Execute therefore calls
  // LogLevelChanged itself, with false, so that the stored warning option is not cleared.
  connect(cbLogMode, &QComboBox::activated, this, [this] { LogLevelChanged(true); });
  // Deleting previous entries is offered only for a task's own log file. clicked is not sent when
  // Execute sets the button, so the stored state of cbDelLog survives loading.
  connect(rbDefLog, &QRadioButton::clicked, this, [this] {
    cbDelLog->setEnabled(false);
    cbDelLog->setChecked(false);
  });
  connect(rbTaskLog, &QRadioButton::clicked, this, [this] { cbDelLog->setEnabled(true); });
  connect(rbBinary, &QRadioButton::clicked, this,
          [this] { laSizeUnit->setText(QStringLiteral("KiB")); });
  connect(rbDecimal, &QRadioButton::clicked, this,
          [this] { laSizeUnit->setText(QStringLiteral("kb")); });
  // No signal comes when the index stays the same, for example when 0 is loaded into a box already
  // at 0. Execute therefore sets the first tooltip itself.
  connect(cbTimeUnit, &QComboBox::currentIndexChanged, this,
          [this] { reCount->setToolTip(_("Number of ") + cbTimeUnit->currentText()); });
}

void TPrefsDialog::CreatePrinterPage() {
  QWidget *page = NewPage(_("Printer settings"));
  page->setObjectName(QStringLiteral("tsPrinter"));
  auto *l = new QVBoxLayout(page);
  auto *form = new QFormLayout;
  cxPrinter = Named(new QComboBox(page), "cxPrinter");
  form->addRow(_("Printer:"), cxPrinter);
  l->addLayout(form);
  auto *orientation = new QGroupBox(_("Orientation"), page);
  auto *ol = new QHBoxLayout(orientation);
  rbPortrait = Named(new QRadioButton(_("Portrait"), orientation), "rbPortrait");
  rbLandscape = Named(new QRadioButton(_("Landscape"), orientation), "rbLandscape");
  ol->addWidget(rbPortrait);
  ol->addWidget(rbLandscape);
  l->addWidget(orientation);
  auto *margins = new QGroupBox(_("Margins (cm)"), page);
  auto *ml = new QGridLayout(margins);
  const auto margin = [margins](const char *Name) {
    auto *edit = Named(new TFloatEdit(margins), Name);
    // Two decimals match the stored margins, which are whole hundredths of a centimetre.
    edit->SetDecimal(2);
    edit->SetFloatFormat(ffFixed);
    edit->setMaximumWidth(80);
    return edit;
  };
  edLeft = margin("edLeft");
  edTop = margin("edTop");
  edRight = margin("edRight");
  edBottom = margin("edBottom");
  ml->addWidget(new QLabel(_("Left:"), margins), 0, 0);
  ml->addWidget(edLeft, 0, 1);
  ml->addWidget(new QLabel(_("Top:"), margins), 0, 2);
  ml->addWidget(edTop, 0, 3);
  ml->addWidget(new QLabel(_("Right:"), margins), 1, 0);
  ml->addWidget(edRight, 1, 1);
  ml->addWidget(new QLabel(_("Bottom:"), margins), 1, 2);
  ml->addWidget(edBottom, 1, 3);
  l->addWidget(margins);
  auto *font = new QHBoxLayout;
  font->addWidget(new QLabel(_("Font:"), page));
  edFont = Named(new QLineEdit(page), "edFont");
  edFont->setReadOnly(true);
  bbFont = Named(new QToolButton(page), "bbFont");
  bbFont->setText(QStringLiteral("..."));
  bbFont->setToolTip(_("Select font"));
  font->addWidget(edFont, 1);
  font->addWidget(bbFont);
  l->addLayout(font);
  l->addStretch(1);
  // Starts with the font held in the FFont members and writes back to them only after OK. The
  // settings record takes them over when the preferences themselves are accepted.
  connect(bbFont, &QToolButton::clicked, this, [this] {
    QFont current(FFontName, FFontSize);
    current.setBold(FFontStyle.Contains(fsBold));
    current.setItalic(FFontStyle.Contains(fsItalic));
    current.setUnderline(FFontStyle.Contains(fsUnderline));
    current.setStrikeOut(FFontStyle.Contains(fsStrikeOut));
    bool ok = false;
    // Fonts a printer can scale; the size is kept to 6 to 24 points.
    const QFont chosen =
        QFontDialog::getFont(&ok, current, this, _("Select font"), QFontDialog::ScalableFonts);
    if (!ok) return;
    FFontName = chosen.family();
    // pointSize() is -1 for a font whose size is given in pixels; the previous size is then kept.
    // A choice of 30 points becomes 24, one of 4 becomes 6.
    FFontSize = qBound(6, chosen.pointSize() > 0 ? chosen.pointSize() : FFontSize, 24);
    FFontStyle = TFontStyles();
    if (chosen.bold()) FFontStyle.Include(fsBold);
    if (chosen.italic()) FFontStyle.Include(fsItalic);
    if (chosen.underline()) FFontStyle.Include(fsUnderline);
    if (chosen.strikeOut()) FFontStyle.Include(fsStrikeOut);
    ShowFont();
  });
}

// Builds one group of "Default", "Selected", folder field, browse button and hint. Index picks the
// object name and is captured by the handlers, so names must be in the order of the fg constants.
// The title must be set before the call, because it becomes the tooltip here.
void TPrefsDialog::CreateFolderGroup(int Index, QWidget *Page, const QString &Caption) {
  TFolderGroup &g = Folders[size_t(Index)];
  static const char *names[4] = {"Task", "Log", "Ini", "Temp"};
  const QString name = QLatin1String(names[Index]);
  g.Box = new QGroupBox(Caption, Page);
  g.Box->setObjectName(QStringLiteral("gb") + name);
  auto *l = new QGridLayout(g.Box);
  g.rbDefault = new QRadioButton(_("Default"), g.Box);
  g.rbDefault->setObjectName(QStringLiteral("rb") + name + QStringLiteral("Default"));
  g.rbSelected = new QRadioButton(_("Selected"), g.Box);
  g.rbSelected->setObjectName(QStringLiteral("rb") + name + QStringLiteral("Selected"));
  g.Edit = new QLineEdit(g.Box);
  g.Edit->setObjectName(QStringLiteral("ed") + name + QStringLiteral("Dir"));
  g.Browse = new QToolButton(g.Box);
  g.Browse->setObjectName(QStringLiteral("bb") + name + QStringLiteral("Dir"));
  g.Browse->setText(QStringLiteral("..."));
  g.Browse->setToolTip(g.Title);
  g.Hint = new QLabel(g.Box);
  g.Hint->setObjectName(QStringLiteral("la") + name + QStringLiteral("Hint"));
  g.Hint->setWordWrap(true);
  l->addWidget(g.rbDefault, 0, 0);
  l->addWidget(g.rbSelected, 1, 0);
  l->addWidget(g.Edit, 1, 1);
  l->addWidget(g.Browse, 1, 2);
  l->addWidget(g.Hint, 2, 0, 1, 3);
  l->setColumnStretch(1, 1);
  // clicked reports only the user's choice. Execute, BrowseFolder and FolderSelectedClicked can
  // thus set the buttons without starting these handlers.
  connect(g.rbDefault, &QRadioButton::clicked, this,
          [this, Index] { FolderDefaultClicked(Index); });
  connect(g.rbSelected, &QRadioButton::clicked, this,
          [this, Index] { FolderSelectedClicked(Index); });
  connect(g.Browse, &QToolButton::clicked, this, [this, Index] { BrowseFolder(Index); });
}

void TPrefsDialog::CreateDirectoriesPage() {
  QWidget *page = NewPage(_("Directories"));
  page->setObjectName(QStringLiteral("tsDirectories"));
  auto *l = new QVBoxLayout(page);
  // Start is the folder offered while none has been chosen, and Home is the fallback of
  // ExistingParent as well as an argument of the folder dialog. Both are copied now, whereas
  // Default is a function and is evaluated each time the default folder is shown.
  TFolderGroup &task = Folders[fgTask];
  task.Title = _("Select folder for backup tasks");
  task.Home = DocumentsDir;
  task.Start = CurrentTaskDir;
  task.Default = [this] { return FContext.DefTaskDir; };
  TFolderGroup &log = Folders[fgLog];
  log.Title = _("Select log directory");
  log.Home = log.Start = SettingsDir;
  log.Default = [] { return SettingsDir; };
  TFolderGroup &ini = Folders[fgIni];
  ini.Title = _("Select folder for ini and log files");
  ini.Home = SettingsDir;
  ini.Start = DocumentsDir;
  // "Default" is the per-user settings folder, where the settings go back
  // to without a chosen one.
  ini.Default = [this] { return FContext.AppPfad.isEmpty() ? SettingsDir : FContext.AppPfad; };
  TFolderGroup &temp = Folders[fgTemp];
  temp.Title = _("Select folder for temporary files");
  temp.Home = DefaultTempDir;
  temp.Start = CurrentTaskDir;
  temp.Default = [] { return DefaultTempDir; };
  CreateFolderGroup(fgTask, page, _("Folder for backup tasks"));
  CreateFolderGroup(fgLog, page, _("Folder for log files"));
  CreateFolderGroup(fgIni, page, _("Folder for ini files"));
  CreateFolderGroup(fgTemp, page, _("Folder for temporary files"));
  laIniNote = Named(new QLabel(Folders[fgIni].Box), "laIniNote");
  laIniNote->setWordWrap(true);
  // CreateFolderGroup gives the box a grid layout and fills rows 0 to 2, so the note goes to row
  // 3. The cast depends on that layout type.
  static_cast<QGridLayout *>(Folders[fgIni].Box->layout())->addWidget(laIniNote, 3, 0, 1, 3);
  for (const TFolderGroup &g : Folders) l->addWidget(g.Box);
  l->addStretch(1);
}

void TPrefsDialog::CreateOtherPage() {
  QWidget *page = NewPage(_("Other settings"));
  page->setObjectName(QStringLiteral("tsOther"));
  auto *l = new QVBoxLayout(page);
  auto *task = new QGroupBox(_("Default task for one-click backup"), page);
  auto *tl = new QHBoxLayout(task);
  edDefaultTask = Named(new QLineEdit(task), "edDefaultTask");
  edDefaultTask->setPlaceholderText(_("Not specified"));
  bbDefaultTask = Named(new QToolButton(task), "bbDefaultTask");
  bbDefaultTask->setText(QStringLiteral("..."));
  bbDefaultTask->setToolTip(_("Select default backup task"));
  tl->addWidget(edDefaultTask, 1);
  tl->addWidget(bbDefaultTask);
  l->addWidget(task);
  cbContextMenu =
      Named(new QCheckBox(_("Insert entry in folder context menu"), page), "cbContextMenu");
  l->addWidget(cbContextMenu);
  auto *form = new QFormLayout;
  reMinPwd = NewRange(page, "reMinPwd", 5, 64, true);
  reMaxWait = NewRange(page, "reMaxWait", 1, 60, true);
  form->addRow(_("Minimum password length:"), RangeRow(reMinPwd, _("characters")));
  form->addRow(_("Repeat failed file operations within:"), RangeRow(reMaxWait, _("seconds")));
  l->addLayout(form);
  cbWizard = Named(new QCheckBox(_("Use wizard for new tasks"), page), "cbWizard");
  cbVssLog = Named(new QCheckBox(_("Create snapshot log"), page), "cbVssLog");
  cbSmtpLog = Named(new QCheckBox(_("Create SMTP log"), page), "cbSmtpLog");
  l->addWidget(cbWizard);
  l->addWidget(cbVssLog);
  l->addWidget(cbSmtpLog);
  auto *drive = new QHBoxLayout;
  drive->addWidget(new QLabel(_("Drive identifier:"), page));
  edDriveId = Named(new QLineEdit(page), "edDriveId");
  drive->addWidget(edDriveId);
  drive->addWidget(new QLabel(_("Use ? as placeholder for mount point"), page), 1);
  l->addLayout(drive);
  l->addStretch(1);
  connect(bbDefaultTask, &QToolButton::clicked, this, [this] { SelectDefaultTask(); });
  // Connected to clicked, so that checking the box while loading the settings cannot open the file
  // dialog.
  connect(cbContextMenu, &QCheckBox::clicked, this, [this](bool On) { ContextMenuClicked(On); });
}

// ---- Handlers -----------------------------------------------------------------------------

void TPrefsDialog::ShowStyleSample() {
  // The sample of "plain" comes from its icon archive, when it is there.
  QByteArray svg = TSvgIconList::BuiltInSvg(QStringLiteral("ok"));
  // The built-in icon stays in use when the archive cannot be opened or read as a zip, or has no
  // "ok.svg", so there is a sample in each case.
  if (rbStylePlain->isChecked()) {
    QFile archive(AddTrailingDelimiter(ProgramDir) + ImageDir() +
                  QStringLiteral("/default-plain.zip"));
    if (archive.open(QIODevice::ReadOnly)) {
      const QByteArray data = archive.readAll();
      TZipImageArchive zip;
      if (zip.Open(data)) {
        const QByteArray plain = zip.FileData(QStringLiteral("ok.svg"));
        if (!plain.isEmpty()) svg = plain;
      }
    }
  }
  imlStyle->SetSvg(0, svg);
  imgStyle->setPixmap(imlStyle->Pixmap(0));
}

void TPrefsDialog::ShowProxyPassword() {
  // The mark takes several bytes in UTF-8. It is decoded to a single character first, so that the
  // repetition gives one mark per character; an empty password leaves the field empty.
  edProxyPwd->setText(QString::fromUtf8(PasswordMask).repeated(ProxyPwd.size()));
}

// Shows the font as text, for example "Arial - 10pt", in its own family, bold and italic. The size
// of the sample stays that of the field, so a large font does not blow up the row.
void TPrefsDialog::ShowFont() {
  edFont->setText(FFontName + QStringLiteral(" - ") + QString::number(FFontSize) +
                  QStringLiteral("pt"));
  QFont font(FFontName, edFont->font().pointSize());
  font.setBold(FFontStyle.Contains(fsBold));
  font.setItalic(FFontStyle.Contains(fsItalic));
  edFont->setFont(font);
}

// Lends the stored custom colours to Qt's colour dialog, which keeps its 16 custom colours for the
// whole application, and takes them back after a choice. When the user cancels, both the preview
// colours and CustomColors stay as they were.
void TPrefsDialog::PickColor(bool Background) {
  for (int i = 0; i < CustomColors.size() && i < 16; ++i) {
    const QString value = CustomColors[i].section(QLatin1Char('='), 1);
    bool ok = false;
    const qint32 v = qint32(value.toUInt(&ok, 16));
    // A free entry has eight digits and is shown as white, as is an entry that is no hex number.
    QColorDialog::setCustomColor(i,
                                 ok && value.size() <= 6 ? FromColorValue(v) : QColor(Qt::white));
  }
  const QColor current = Background ? FComBgCol : FComFgCol;
  const QColor chosen = QColorDialog::getColor(current, this, windowTitle());
  if (!chosen.isValid()) return;
  (Background ? FComBgCol : FComFgCol) = chosen;
  // The colour dialog's own custom colours, as the user left them.
  for (int i = 0; i < CustomColors.size() && i < 16; ++i)
    CustomColors[i] = CustomColors[i].section(QLatin1Char('='), 0, 0) + QLatin1Char('=') +
                      ColorText(ToColorValue(QColorDialog::customColor(i)));
  pbComment->update();
}

void TPrefsDialog::AddExtension() {
  const QString caption = _("File types not to be compressed");
  QString text;
  if (!InputText(BottomLeftPos(btnAdd), caption, _("Add file type"), false, text)) return;
  // The input is trimmed and passed through ExtListText before it enters the list.
  auto *item = new QListWidgetItem(ExtListText(text.trimmed()));
  lbNoCompList->addItem(item);
  // The list allows several selected items. Clearing first leaves the new one as the only
  // selection, so that a following "Remove" does not take others along.
  lbNoCompList->clearSelection();
  lbNoCompList->setCurrentItem(item);
  item->setSelected(true);
}

void TPrefsDialog::ChangeExtension() {
  QListWidgetItem *item = lbNoCompList->currentItem();
  if (!item) return;
  QString text = item->text();
  if (!InputText(BottomLeftPos(btnChange), _("File types not to be compressed"),
                 _("Edit file type"), false, text))
    return;
  item->setText(text);
}

// With one selected entry the question names it, and its neighbour is selected afterwards; with
// several there is one question for all of them, and the first remaining entry is selected. With
// none selected nothing is asked.
void TPrefsDialog::RemoveExtensions() {
  const QString caption = _("File types not to be compressed") + QStringLiteral("\r\n");
  const QList<QListWidgetItem *> selected = lbNoCompList->selectedItems();
  if (selected.isEmpty()) return;
  if (selected.size() == 1) {
    QListWidgetItem *item = selected.constFirst();
    if (!ConfirmMsgAt(
            BottomLeftPos(btnRemove),
            caption + SafeFormat(_("Remove file type \"%s\" from list?"), {item->text()})))
      return;
    // The row has to be read before the delete, which also takes the item out of the list.
    const int row = lbNoCompList->row(item);
    delete item;
    if (lbNoCompList->count() > 0) {
      // After removing row 1 the item that moved up to row 1 is selected. After removing the last
      // of five, row 4, the smaller of 4 and 3 selects the new last item.
      QListWidgetItem *next = lbNoCompList->item(qMin(row, lbNoCompList->count() - 1));
      lbNoCompList->setCurrentItem(next);
      next->setSelected(true);
    }
    return;
  }
  if (!ConfirmMsgAt(BottomLeftPos(btnRemove),
                    caption + _("Remove all selected file types from list?")))
    return;
  // selectedItems() returned a list of its own, so deleting the items does not disturb the list
  // being walked.
  qDeleteAll(selected);
  if (lbNoCompList->count() > 0) {
    lbNoCompList->setCurrentRow(0);
    lbNoCompList->item(0)->setSelected(true);
  }
}

// Replaces only the entries shown in the dialog; the stored list changes with OK.
void TPrefsDialog::DefaultExtensions() {
  if (!ConfirmMsgAt(BottomLeftPos(btnDefault), _("File types not to be compressed") +
                                                   QStringLiteral("\r\n") +
                                                   _("Reset to default values?")))
    return;
  lbNoCompList->clear();
  lbNoCompList->addItems(QString::fromLatin1(DefaultNoCompress).split(QLatin1Char(',')));
}

// Adjusts the log controls to the chosen level. The warning box means one thing at level 1 and
// another at level 2, so it is cleared when the user changes the level and hidden at levels 0 and
// 3. rbTaskLog must already be set when this is called, because the state of cbDelLog depends on
// it.
void TPrefsDialog::LogLevelChanged(bool FromUser) {
  const int level = cbLogMode->currentIndex();
  if (FromUser) cbWarning->setChecked(false);
  cbWarning->setVisible(level == 1 || level == 2);
  if (level == 1) cbWarning->setText(_("Show warnings and detailed error messages"));
  if (level == 2) cbWarning->setText(_("Show skipped files in log"));
  const bool logging = level > 0;
  cbPrint->setEnabled(logging);
  rbDefLog->setEnabled(logging);
  rbTaskLog->setEnabled(logging);
  cbDelLog->setEnabled(logging && rbTaskLog->isChecked());
}

// The read-only state of the field tells which choice is active: read-only while "Default" is
// shown, editable for a selected folder. The typed folder goes to Remembered, so that a click on
// "Selected" brings it back.
void TPrefsDialog::FolderDefaultClicked(int Index) {
  TFolderGroup &g = Folders[size_t(Index)];
  if (g.Edit->isReadOnly()) return;  // "Default" was shown already
  g.Remembered = g.Edit->text();
  g.Edit->setReadOnly(true);
  g.Edit->setText(g.Default());
}

void TPrefsDialog::FolderSelectedClicked(int Index) {
  if (FBrowsing) return;
  TFolderGroup &g = Folders[size_t(Index)];
  if (!g.Edit->isReadOnly()) return;
  // Without a remembered folder the choice makes no sense yet, so the user is asked for one at
  // once.
  if (g.Remembered.isEmpty()) {
    QString dir = g.Start;
    const bool chosen = SelectFolderFn ? SelectFolderFn(g.Title, g.Home, dir)
                                       : SelectFolder(g.Title, true, true, g.Home, dir);
    if (!chosen) {
      // After a cancel the group returns to "Default". The field was not touched and still shows
      // the default folder.
      g.rbDefault->setChecked(true);
      return;
    }
    g.Remembered = AddTrailingDelimiter(dir);
  }
  g.Edit->setReadOnly(false);
  g.Edit->setText(g.Remembered);
}

void TPrefsDialog::BrowseFolder(int Index) {
  TFolderGroup &g = Folders[size_t(Index)];
  const bool wasSelected = g.rbSelected->isChecked();
  // While "Default" is active the field shows the default folder, so the dialog starts at the
  // remembered folder, or at Start without one. With "Selected" it starts at the text of the
  // field.
  QString dir =
      g.rbDefault->isChecked() ? (g.Remembered.isEmpty() ? g.Start : g.Remembered) : g.Edit->text();
  // The typed or remembered folder may no longer exist; the dialog then opens at the nearest
  // parent that does.
  dir = ExistingParent(dir, g.Home);
  const bool chosen = SelectFolderFn ? SelectFolderFn(g.Title, g.Home, dir)
                                     : SelectFolder(g.Title, true, true, g.Home, dir);
  if (!chosen) return;
  dir = AddTrailingDelimiter(dir);
  FBrowsing = true;
  g.rbSelected->setChecked(true);
  FBrowsing = false;
  g.Edit->setReadOnly(false);
  g.Edit->setText(dir);
  // If "Default" was active, Remembered can wait: the next click on "Default" copies the field
  // into it before it is used again.
  if (wasSelected) g.Remembered = dir;
}

// Task is the present file on entry and the chosen one on return; it stays unchanged when false is
// returned. The dialog opens in the folder of Task, or in the current task folder when Task is
// empty or its folder is gone.
bool SelectDefaultTaskFile(QWidget *Parent, QString &Task) {
  QString folder = QFileInfo(Task).absolutePath();
  if (Task.isEmpty() || !QFileInfo(folder).isDir()) folder = CurrentTaskDir;
  QFileDialog dialog(Parent, _("Select default backup task"), folder);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(SafeFormat(_("Backup tasks (*.%s)"), {QStringLiteral("buj")}));
  if (!Task.isEmpty()) dialog.selectFile(QFileInfo(Task).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  Task = dialog.selectedFiles().constFirst();
  return true;
}

void TPrefsDialog::SelectDefaultTask() {
  QString task = edDefaultTask->text();
  // GetDefaultTaskFn, when set, takes the place of the file dialog. The field changes only if a
  // file was chosen.
  const bool chosen = GetDefaultTaskFn ? GetDefaultTaskFn(task) : SelectDefaultTaskFile(this, task);
  if (chosen) edDefaultTask->setText(task);
}

void TPrefsDialog::ContextMenuClicked(bool Checked) {
  // The entry starts the default task: without one it is chosen now (the
  // box stays checked when the user cancels).
  if (Checked && !QFileInfo(edDefaultTask->text()).isFile()) SelectDefaultTask();
}

// The one place that changes the page, called by the page list, by Execute and by RangesValid. It
// sets page, title and list row together and ignores an index out of range.
void TPrefsDialog::ShowSettingsPage(int Index) {
  if (Index < 0 || Index >= PrefsPageCount) return;
  if (Index == ppPrinter && FPrinters.isEmpty()) {
    ShowInfoMsg(_("No printers available on this system!"));
    // The list may already stand on the printer entry, so it is set back to the last page shown.
    // If the dialog was opened directly on the printer page there is none, and page 0 is shown.
    const int back = OldPageIndex >= 0 ? OldPageIndex : 0;
    // Setting the row would otherwise report a change of page back to this method.
    const QSignalBlocker block(lbPages);
    lbPages->setCurrentRow(back);
    pcPages->setCurrentIndex(back);
    paTitle->setText(FPages.at(back));
    return;
  }
  pcPages->setCurrentIndex(Index);
  paTitle->setText(FPages.at(Index));
  if (lbPages->currentRow() != Index) {
    const QSignalBlocker block(lbPages);
    lbPages->setCurrentRow(Index);
  }
  // Gives "Change" and "Remove" an entry to work on. It needs the list to be filled already, which
  // is why Execute loads the settings before it shows the first page.
  if (Index == ppCopy && lbNoCompList->count() > 0 && lbNoCompList->selectedItems().isEmpty()) {
    lbNoCompList->setCurrentRow(0);
    lbNoCompList->item(0)->setSelected(true);
  }
  // Reached only for a page that was really shown, so a refused printer page never becomes the
  // page to go back to.
  OldPageIndex = Index;
}

void TPrefsDialog::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelpTopic(QStringLiteral("cv-prefs.html"));
    return;
  }
  TModalForm::keyPressEvent(e);
}

// Returning without the call of the base class keeps the dialog open. Only OK is checked, so a
// wrong number cannot prevent a cancel.
void TPrefsDialog::done(int Result) {
  if (Result == mrOk && !RangesValid()) return;
  TModalForm::done(Result);
}

// Stops at the first wrong value, shows its page, sets the focus and names the limits. With port
// 70000 the page for program start opens and 0 to 65535 is reported. Execute relies on this check
// where it reads these three fields without Clamped.
bool TPrefsDialog::RangesValid() {
  // The range edits that do not clamp refuse a value out of their range.
  for (TRangeEdit *edit : {rePort, reSize, reCount}) {
    const qint64 v = edit->Value();
    if (v >= edit->MinValue() && v <= edit->MaxValue()) continue;
    // The page is found through the parent chain, since a field may sit in a group box. It is
    // shown before setFocus, because a field on a hidden page could not take the focus.
    for (int i = 0; i < pcPages->count(); ++i)
      if (pcPages->widget(i)->isAncestorOf(edit)) ShowSettingsPage(i);
    edit->setFocus();
    ShowErrorMsg(
        EUserRangeError(int32_t(edit->MinValue()), int32_t(edit->MaxValue()), nmDecimal).Message());
    return false;
  }
  return true;
}

// ---- Opening and OK ---------------------------------------------------------------------

bool TPrefsDialog::Execute(int AIndex, TCvSettings &CvSettings) {
  // Loads every page from the record, runs the dialog and, after OK, stores the controls back. All
  // writing to CvSettings comes after exec(), so on false the record is unchanged.
  TCvSettings &s = CvSettings;
  laTop->setText(FContext.Caption.isEmpty() ? ProgramTitleText(4) : FContext.Caption);
  // Centred on the main window while it is shown, else on the screen.
  QWidget *owner = MainForm();
  PlaceForm(this, owner && owner->isVisible() ? QPoint(-1, -1) : QPoint(-1, 0));

  // Copy and security copies.
  lbNoCompList->clear();
  // Empty parts are skipped and blanks removed: "zip,, jpg" gives the two entries "zip" and "jpg".
  for (const QString &ext : s.CopySettings.NoCompress.split(QLatin1Char(','), Qt::SkipEmptyParts))
    lbNoCompList->addItem(ext.trimmed());
  // Stored in bytes, shown in KiB. The division drops a remainder: 100000 bytes are shown as 97,
  // and OK then stores 99328.
  reBufSize->SetValue(s.CopySettings.BufferSize / 1024);
  reFtpBufSize->SetValue(s.CopySettings.FTPBufferSize / 1024);
  const qint32 comp = s.CopySettings.CompMode;
  (comp == cpNone ? rbNoComp : comp == cpGzip ? rbGzComp : rbZipComp)->setChecked(true);
  edBakPrefix->setText(s.SecCopySettings.BakPrefix);
  edBakSuffix->setText(s.SecCopySettings.BakSuffix);
  edSyncPrefix->setText(s.SecCopySettings.SyncPrefix);
  edSyncSuffix->setText(s.SecCopySettings.SyncSuffix);
  // A stored number beyond the table selects the nearest existing format.
  cbFileDate->setCurrentIndex(qBound(0, s.SecCopySettings.FileDateFormat, cbFileDate->count() - 1));

  // View.
  const TCvViewSettings &view = s.ViewSettings;
  (view.SizeProgress ? rbFileSize : rbFileCount)->setChecked(true);
  cbStatusOnTop->setChecked(view.StatusOnTop);
  cbSound->setChecked(view.PlaySound);
  cbNotifications->setChecked(view.ShowNotifications);
  cbShowTips->setChecked(view.ShowToolTips);
  cbDarkMode->setChecked(view.DarkMode);
  (((view.ViewStyle & 0x0F) == 1) ? rbStylePlain : rbStyleDefault)->setChecked(true);
  // The low four bits of ViewStyle give the style, with 1 for plain, and bit 0x10 disables the
  // choice. 0x11 thus shows "plain" in a disabled group.
  rgStyle->setEnabled((view.ViewStyle & 0x10) == 0);
  // Drawn here as well, because toggled is not sent when the button already had the loaded state.
  ShowStyleSample();
  reWait->SetValue(view.AutoWaitTime);
  FComBgCol = FromColorValue(view.ComBgCol);
  FComFgCol = FromColorValue(view.ComFgCol);
  CustomColors = CommaTextToList(view.CustomCols);
  // The two colours in use are added to the custom colours unless they are found there. In a full
  // list they replace the first and second entry, so that the background cannot be overwritten by
  // the font colour.
  AddCustomColor(CustomColors, view.ComBgCol, 0);
  AddCustomColor(CustomColors, view.ComFgCol, 1);

  // Program start.
  const TCvStartSettings &start = s.StartSettings;
  cbSplash->setChecked(start.NoSplashScreen);
  cbNotify->setChecked(start.FailNotification);
  cbScan->setChecked(start.ScanOnStart);
  cbUpdate->setChecked(start.CheckUpdates);
  reStartup->SetValue(start.StartupDelay);
  cbProxy->setChecked(start.ProxySettings.UseProxy);
  edProxy->setText(start.ProxySettings.Server);
  // From here on the modified flag means that the user typed something, which the comparison for
  // UpdateChg relies on.
  edProxy->setModified(false);
  rePort->SetValue(start.ProxySettings.Port);
  edUser->setText(start.ProxySettings.Username);
  edUser->setModified(false);
  ProxyPwd = start.ProxySettings.Password;
  ShowProxyPassword();
  laEventLog->setVisible(EventLogAvailable);

  // Shutdown.
  rbHybrid->setVisible(IsWin8Up);
  const TDownMode down = s.ShutdownSettings.DownMode;
  // A stored hybrid sleep is shown as "Power off" on a system where IsWin8Up is false, since the
  // hybrid button is hidden there.
  if (down == dmRestart)
    rbRestart->setChecked(true);
  else if (down == dmHybrid && IsWin8Up)
    rbHybrid->setChecked(true);
  else
    rbPowerOff->setChecked(true);
  // Comes after the choice of the action on purpose: if hybrid sleep and locking are both stored,
  // the toggled handler now switches to "Power off".
  cbLock->setChecked(s.ShutdownSettings.LockComputer);
  // Needed when the box keeps its state and therefore sends no toggled signal.
  rbHybrid->setEnabled(!cbLock->isChecked());
  reDownDelay->SetValue(s.ShutdownSettings.ShutdownDelay);

  // Printer.
  const TPrinterSettings &printer = s.PrinterSettings;
  // Without printers the page cannot be opened, so its controls are not loaded; on OK the stored
  // margins, font and orientation stay and only the printer name is cleared.
  if (!FPrinters.isEmpty()) {
    // indexOf gives -1 for a printer that no longer exists; the first one is then selected.
    cxPrinter->setCurrentIndex(qMax(0, FPrinters.indexOf(printer.PrtName)));
    // Margins are stored in hundredths of a centimetre: 250 is shown as 2.50.
    edLeft->SetValue(printer.Margins.left() / 100.0);
    edTop->SetValue(printer.Margins.top() / 100.0);
    edRight->SetValue(printer.Margins.right() / 100.0);
    edBottom->SetValue(printer.Margins.bottom() / 100.0);
    FFontName = printer.FontName;
    FFontSize = printer.FontSize;
    FFontStyle = printer.FontStyle;
    ShowFont();
    (printer.Orientation == 1 ? rbLandscape : rbPortrait)->setChecked(true);
  }

  // Log.
  const TCvLogSettings &log = s.LogSettings;
  // The low two bits are the log level. The flags are 0x04 warning box, 0x08 verification, 0x10
  // restore, 0x20 cleanup, 0x40 print, 0x100 delete previous entries and 0x200 task specific file.
  // 0x246 therefore means level "Long" with skipped files, printing and the task's own log file.
  const qint32 mode = log.LogMode;
  cbLogMode->setCurrentIndex(mode & 0x03);
  (mode & 0x200 ? rbTaskLog : rbDefLog)->setChecked(true);
  // Has to follow the choice of the log file, which decides whether cbDelLog is enabled, and to
  // precede the check boxes below.
  LogLevelChanged(false);
  cbWarning->setChecked(mode & 0x04);
  cbPrint->setChecked(mode & 0x40);
  cbVerify->setChecked(mode & 0x08);
  cbRestore->setChecked(mode & 0x10);
  cbCleanup->setChecked(mode & 0x20);
  cbDelLog->setChecked(mode & 0x100);
  reSize->SetValue(log.LogSize);
  (log.DecimalSizes ? rbDecimal : rbBinary)->setChecked(true);
  laSizeUnit->setText(log.DecimalSizes ? QStringLiteral("kb") : QStringLiteral("KiB"));
  edMailPrefix->setText(log.MailLogPrefix);
  // The stored unit counts from 1 and the combo box from 0: 3 selects "month(s)". Values outside 1
  // to 4 go to the nearest end.
  cbTimeUnit->setCurrentIndex(qBound(0, log.LogDelSettings.Mode - 1, 3));
  reCount->setToolTip(_("Number of ") + cbTimeUnit->currentText());
  reCount->SetValue(log.LogDelSettings.Count);
  (log.LogDelSettings.Auto == ldAutomatic ? rbLogDelAuto : rbLogDelUser)->setChecked(true);

  // Other.
  TCvOtherSettings &other = s.OtherSettings;
  edDefaultTask->setText(other.DefaultTask);
  edDriveId->setText(other.DefDriveId);
  // An existing menu entry counts only if the default task is a file that exists. The result is
  // kept until OK, where it shows whether the user changed the box.
  const bool contextMenu = HasUserFolderMenu() && QFileInfo(other.DefaultTask).isFile();
  // While HasMachineFolderMenu() holds, the box is disabled and shown unchecked, and OK leaves the
  // folder menu alone.
  cbContextMenu->setEnabled(!HasMachineFolderMenu());
  cbContextMenu->setChecked(cbContextMenu->isEnabled() && contextMenu);
  reMinPwd->SetValue(other.MinPwdLength);
  reMaxWait->SetValue(other.MaxWaitTime);
  cbWizard->setChecked(other.UseWizard);
  cbVssLog->setChecked(other.VssLog);
  cbSmtpLog->setChecked(other.SMTPLog);

  // Directories.
  const TCvDirectories &dirs = s.Directories;
  // Shows one folder of the record. With UseFlag an empty Member means "Default", and anything
  // else is an editable selected folder. Without UseFlag the folder comes from the command line:
  // it is shown read-only with a hint, and the choices and the browse button are hidden.
  const auto openGroup = [this](int Index, bool UseFlag, const QString &Member) {
    TFolderGroup &g = Folders[size_t(Index)];
    if (UseFlag) {
      g.Remembered = Member;
      if (Member.isEmpty()) {
        g.rbDefault->setChecked(true);
        g.Edit->setReadOnly(true);
        g.Edit->setText(g.Default());
      } else {
        g.rbSelected->setChecked(true);
        g.Edit->setReadOnly(false);
        g.Edit->setText(Member);
      }
      g.Hint->hide();
      g.Browse->show();
    } else {
      g.rbSelected->setChecked(true);
      g.Edit->setReadOnly(true);
      g.Edit->setText(Member);
      g.Hint->setText(_(CommandLineHint));
      g.Hint->show();
      g.Browse->hide();
    }
    // Asks isHidden() and not isVisible(), because the dialog is not on the screen yet and
    // isVisible() would be false for all its controls.
    g.rbDefault->setVisible(!g.Browse->isHidden());
    g.rbSelected->setVisible(!g.Browse->isHidden());
  };
  openGroup(fgTask, dirs.UseTaskDir, dirs.TaskDir);
  openGroup(fgLog, dirs.UseLogDir, dirs.LogDir);
  openGroup(fgTemp, dirs.UseTempDir, dirs.TempDir);
  TFolderGroup &ini = Folders[fgIni];
  ini.Hint->hide();
  // The folder of the ini files is not a plain member of the record, so it is loaded apart from
  // the others: for the command line from the name of the settings file, otherwise from
  // ReadIniPath().
  if (dirs.IniLoc == ilCommand) {
    ini.rbSelected->setChecked(true);
    ini.Edit->setReadOnly(true);
    ini.Edit->setText(AddTrailingDelimiter(QFileInfo(SettingsFileName).absolutePath()));
    ini.Browse->hide();
    ini.rbDefault->hide();
    ini.rbSelected->hide();
    laIniNote->setText(_(CommandLineHint));
    FIniInitial.clear();
  } else {
    QString chosen = dirs.IniLoc == ilRegistry ? ReadIniPath() : QString();
    // A stored folder that no longer exists is treated as if none had been chosen.
    if (!FolderExists(chosen)) chosen.clear();
    ini.Remembered = chosen;
    if (chosen.isEmpty()) {
      ini.rbDefault->setChecked(true);
      ini.Edit->setReadOnly(true);
      ini.Edit->setText(ini.Default());
    } else {
      ini.rbSelected->setChecked(true);
      ini.Edit->setReadOnly(false);
      ini.Edit->setText(chosen);
    }
    // The state to compare with on OK: the chosen folder, or empty for "Default".
    FIniInitial = ini.rbSelected->isChecked() ? ini.Edit->text() : QString();
    laIniNote->setText(
        _("Note: a user selected ini directory will be stored in the settings file"));
  }

  // An index out of range opens the first or last page. This comes last because showing a page can
  // depend on loaded lists.
  ShowSettingsPage(qBound(0, AIndex, int(PrefsPageCount) - 1));
  if (exec() != mrOk) return false;

  // ---- OK: the record takes the dialog's values.
  QStringList extensions;
  for (int i = 0; i < lbNoCompList->count(); ++i) extensions << lbNoCompList->item(i)->text();
  s.CopySettings.NoCompress = extensions.join(QLatin1Char(','));
  // The largest value, 16384 KiB, gives 16777216 bytes and fits into 32 bits.
  s.CopySettings.BufferSize = Clamped(reBufSize) * 1024;
  s.CopySettings.FTPBufferSize = Clamped(reFtpBufSize) * 1024;
  s.CopySettings.CompMode = rbNoComp->isChecked() ? cpNone : rbGzComp->isChecked() ? cpGzip : cpZip;

  // These names must not be empty, so a cleared field returns to its standard text, "bak" for the
  // backup suffix for example.
  const auto orDefault = [](const QLineEdit *Edit, const char *Default) {
    const QString text = Edit->text();
    return text.isEmpty() ? QString::fromLatin1(Default) : text;
  };
  s.SecCopySettings.BakPrefix = orDefault(edBakPrefix, "~");
  s.SecCopySettings.SyncPrefix = orDefault(edSyncPrefix, "_");
  s.SecCopySettings.BakSuffix = orDefault(edBakSuffix, "bak");
  s.SecCopySettings.SyncSuffix = orDefault(edSyncSuffix, "sync");
  s.SecCopySettings.SetFileDateFormat(cbFileDate->currentIndex());

  TCvViewSettings &v = s.ViewSettings;
  // Starts empty for each accepted dialog and then collects what the caller has to apply.
  v.WindowActions = TWindowActions();
  v.SizeProgress = rbFileSize->isChecked();
  v.StatusOnTop = cbStatusOnTop->isChecked();
  v.PlaySound = cbSound->isChecked();
  // Compared before the next line overwrites the old value; afterwards no change could be seen.
  if (cbShowTips->isChecked() != v.ShowToolTips) v.WindowActions.Include(waToolTips);
  v.ShowToolTips = cbShowTips->isChecked();
  v.DarkMode = cbDarkMode->isChecked();
  v.ViewStyle = rbStylePlain->isChecked() ? 1 : 0;
  v.ShowNotifications = cbNotifications->isChecked();
  v.AutoWaitTime = Clamped(reWait);
  v.ComBgCol = ToColorValue(FComBgCol);
  v.ComFgCol = ToColorValue(FComFgCol);
  v.CustomCols = ListToCommaText(CustomColors);

  TCvStartSettings &st = s.StartSettings;
  st.NoSplashScreen = cbSplash->isChecked();
  st.StartupDelay = Clamped(reStartup);
  st.FailNotification = cbNotify->isChecked();
  st.ScanOnStart = cbScan->isChecked();
  TProxyParams &proxy = st.ProxySettings;
  // Must be worked out before the assignments below, as it compares the controls with the old
  // values. Server and user name count only if they were edited and also differ, so typing
  // something and restoring it is no change.
  st.UpdateChg =
      cbProxy->isChecked() != proxy.UseProxy || cbUpdate->isChecked() != st.CheckUpdates ||
      (edProxy->isModified() && edProxy->text() != proxy.Server) ||
      qint32(rePort->Value()) != proxy.Port ||
      (edUser->isModified() && edUser->text() != proxy.Username) || ProxyPwd != proxy.Password;
  proxy.UseProxy = cbProxy->isChecked();
  proxy.Server = edProxy->text();
  // Read without Clamped, because done() has let the dialog close only with a valid port.
  proxy.Port = qint32(rePort->Value());
  proxy.Username = edUser->text();
  proxy.Password = ProxyPwd;
  st.CheckUpdates = cbUpdate->isChecked();

  TCvShutdownSettings &sd = s.ShutdownSettings;
  // isHidden() tells whether the button itself was hidden for this system. isVisible() would not
  // do, as it is also false when the dialog has closed or another page is in front.
  sd.DownMode = rbRestart->isChecked()                             ? dmRestart
                : (rbHybrid->isChecked() && !rbHybrid->isHidden()) ? dmHybrid
                                                                   : dmShutdown;
  sd.LockComputer = cbLock->isChecked();
  sd.ShutdownDelay = Clamped(reDownDelay);

  TPrinterSettings &p = s.PrinterSettings;
  if (FPrinters.isEmpty()) {
    p.PrtName.clear();
  } else {
    const QString name = cxPrinter->currentText();
    // If the combo box shows no known printer name, the system's default printer is stored, taken
    // from DefaultPrinterName when that is set.
    p.PrtName =
        FPrinters.contains(name)
            ? name
            : (DefaultPrinterName ? DefaultPrinterName() : QPrinterInfo::defaultPrinterName());
    // Rounding is needed because 2.3 * 100 comes out slightly below 230 in floating point and
    // would be cut to 229.
    p.Margins = QMargins(qRound(edLeft->Value() * 100), qRound(edTop->Value() * 100),
                         qRound(edRight->Value() * 100), qRound(edBottom->Value() * 100));
    p.FontName = FFontName;
    p.FontSize = FFontSize;
    p.FontStyle = FFontStyle;
    p.Orientation = rbLandscape->isChecked() ? 1 : 0;
  }

  TCvLogSettings &lg = s.LogSettings;
  const int level = cbLogMode->currentIndex();
  // Builds the value that was taken apart on loading. Each flag is added at most once to a level
  // of 0 to 3, so the sums act like setting bits: level 2 with verification, task file and
  // deletion gives 2 + 0x08 + 0x200 + 0x100 = 0x30A.
  qint32 logMode = level;
  if (cbRestore->isChecked()) logMode += 0x10;
  if (cbCleanup->isChecked()) logMode += 0x20;
  if (cbVerify->isChecked()) logMode += 0x08;
  // With logging off neither the task file nor the deletion is stored, so the default log file is
  // selected the next time.
  if (rbTaskLog->isChecked() && level > 0) {
    logMode += 0x200;
    if (cbDelLog->isChecked()) logMode += 0x100;
  }
  if (cbPrint->isEnabled() && cbPrint->isChecked()) logMode += 0x40;
  // At levels 0 and 3 the box is hidden and its state has no meaning. isHidden() is independent of
  // the page shown last.
  if (!cbWarning->isHidden() && cbWarning->isChecked()) logMode += 0x04;
  lg.LogMode = logMode;
  lg.LogSize = qint32(reSize->Value());
  lg.DecimalSizes = rbDecimal->isChecked();
  lg.MailLogPrefix = edMailPrefix->text();
  // Back to counting from 1, the reverse of the loading above.
  lg.LogDelSettings.Mode = cbTimeUnit->currentIndex() + 1;
  lg.LogDelSettings.Count = qint32(reCount->Value());
  lg.LogDelSettings.Auto = rbLogDelAuto->isChecked() ? ldAutomatic : ldOnRequest;

  other.DefaultTask = edDefaultTask->text();
  other.DefDriveId = edDriveId->text();
  // The identifier always needs the placeholder for the mount point: "Backup" becomes "Backup?",
  // and an empty field becomes "?".
  if (!other.DefDriveId.contains(QLatin1Char('?'))) other.DefDriveId += QLatin1Char('?');
  other.MinPwdLength = Clamped(reMinPwd);
  other.MaxWaitTime = Clamped(reMaxWait);
  // Set to the state found on opening, so that the folder menu is touched only if the user changed
  // the box.
  other.ContextMenu = contextMenu;
  if (cbContextMenu->isEnabled() && cbContextMenu->isChecked() != other.ContextMenu)
    UpdateFolderMenu(other.ContextMenu, FContext.ProgramFile);
  other.ContextMenu = cbContextMenu->isChecked();
  other.UseWizard = cbWizard->isChecked();
  other.VssLog = cbVssLog->isChecked();
  other.SMTPLog = cbSmtpLog->isChecked();

  TCvDirectories &d = s.Directories;
  // Gives an empty string for "Default". openGroup reads it that way the next time, so a default
  // folder is not stored as a fixed path.
  const auto folderOf = [this](int Index) {
    const TFolderGroup &g = Folders[size_t(Index)];
    return g.rbSelected->isChecked() ? g.Edit->text() : QString();
  };
  // A folder given on the command line is not written back, since it is not the user's choice from
  // this dialog. The same holds for the other folders below.
  if (d.UseTaskDir) d.TaskDir = folderOf(fgTask);
  if (d.UseLogDir) d.LogDir = folderOf(fgLog);
  if (d.IniLoc != ilCommand) {
    const bool selected = ini.rbSelected->isChecked();
    d.IniLoc = selected ? ilRegistry : ilNormal;
    // An empty folder stands for the default here and in FIniInitial, so going back from a
    // selected folder to "Default" also counts as a change, while an untouched group leaves the
    // stored path alone.
    const QString folder = selected ? ini.Edit->text() : QString();
    // Folder names are told apart by case, as the file system does.
    if (folder != FIniInitial) SetIniPath(folder, FContext.AppPfad);
  }
  if (d.UseTempDir) d.TempDir = folderOf(fgTemp);
  return true;
}

// Makes a new dialog for each call, so remembered folders and the last page do not outlast it.
// True means that CvSettings holds the new values; applying and saving them is left to the caller.
bool EditPreferences(int AIndex, TCvSettings &CvSettings, const TPrefsContext &Context) {
  TPrefsDialog dialog(Context, MainForm());
  dialog.LoadFromIni();
  return dialog.Execute(AIndex, CvSettings);
}
