/*
 * Shows a text file in a read-only window with search, jumps between sections and errors, zip
 * export, deletion and printing. The entry functions at the end create the viewer held in
 * ShowTextDialog, or reuse it, and Execute stores the call's parameters; the show event then loads
 * the file. LoadText decodes the bytes into Memo, and searching, jumping and printing work on that
 * text, not on the file. FCodePage is the requested encoding and FUsedCodePage the one applied.
 * The view settings are written back when the viewer is destroyed.
 */
#include "TextViewer.h"

#include "AtomicFile.h"
#include "CodePages.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "IconButtons.h"
#include "ListSelectDlg.h"
#include "PathUtils.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <memory>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

// The viewer shared by the entry functions. They create it when the pointer is null, and its
// destructor sets the pointer back to null.
TShowTextDialog *ShowTextDialog = nullptr;

namespace {

// The settings file of the view settings: the one last given to
// LoadPrinterSettings or SavePrinterSettings.
QString &printerIniName() {
  static QString name;
  return name;
}

// The values are indexes into the list of picture names in the TShowTextDialog constructor. Both
// must keep the same order; a new name in the middle of one needs a new value at the same place in
// the other.
enum Glyph {
  glClose,
  glOpen,
  glPrinter,
  glDelete,
  glView,
  glRefresh,
  glPrevSect,
  glNextSect,
  glPrevError,
  glNextError,
  glFont,
  glCodepage,
  glSaveZip
};

const char kViewSection[] = "View";

// Code page numbers of the ANSI code page and UTF-8.
constexpr int CpAnsi = 1252;
constexpr int CpUtf8 = 65001;

// Builds each character from its low byte and then its high byte, whatever the byte order of the
// machine: 41 00 becomes U+0041. An odd number of bytes or an unpaired surrogate gives false, and
// Text is then left unchanged.
bool decodeUtf16Le(const QByteArray &Bytes, QString &Text) {
  if (Bytes.size() % 2 != 0) return false;
  const qsizetype n = Bytes.size() / 2;
  QString t(n, Qt::Uninitialized);
  const auto *b = reinterpret_cast<const uchar *>(Bytes.constData());
  for (qsizetype i = 0; i < n; ++i) t[i] = QChar(char16_t(b[2 * i] | (b[2 * i + 1] << 8)));
  // Surrogates must come in pairs.
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = t.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 >= n || !t.at(i + 1).isLowSurrogate()) return false;
      // Steps over the low half just checked; the next round would otherwise refuse it as
      // unpaired.
      ++i;
    } else if (c.isLowSurrogate()) {
      return false;
    }
  }
  Text = t;
  return true;
}

bool hasNonAscii(const QByteArray &Bytes) {
  for (char c : Bytes)
    if (uchar(c) >= 0x80) return true;
  return false;
}

// Decodes a file's bytes: CodePage > 0 that code page (its byte-order mark
// skipped), 0 by the byte-order mark, as UTF-8 when the bytes are valid
// UTF-8 with characters outside ASCII, else in the ANSI code page. False
// when the bytes are not valid in the chosen or marked encoding.
bool decodeText(const QByteArray &Bytes, int CodePage, QString &Text, int &Used) {
  static const QByteArray bomUtf16("\xFF\xFE", 2);
  static const QByteArray bomUtf8("\xEF\xBB\xBF", 3);
  // An explicit code page is used without a fallback here. Used is set even when decoding fails,
  // so the caller must look at the result first.
  if (CodePage > 0) {
    Used = CodePage;
    if (CodePage == CpUtf16)
      return decodeUtf16Le(Bytes.startsWith(bomUtf16) ? Bytes.mid(2) : Bytes, Text);
    if (CodePage == CpUtf8)
      return CodePageToUnicode(CpUtf8, Bytes.startsWith(bomUtf8) ? Bytes.mid(3) : Bytes, Text);
    return CodePageToUnicode(quint32(CodePage), Bytes, Text);
  }
  // The marks are tested before the content, since a marked file states its encoding. A marked
  // file with damaged content gives false instead of being tried in another encoding.
  if (Bytes.startsWith(bomUtf16)) {
    Used = CpUtf16;
    return decodeUtf16Le(Bytes.mid(2), Text);
  }
  if (Bytes.startsWith(bomUtf8)) {
    Used = CpUtf8;
    return CodePageToUnicode(CpUtf8, Bytes.mid(3), Text);
  }
  // Pure ASCII passes as valid UTF-8 too, so the first test is needed to report such files as
  // ANSI. A lone byte E4 is not valid UTF-8 and goes on to the ANSI case below.
  if (hasNonAscii(Bytes) && IsValidUtf8(Bytes)) {
    Used = CpUtf8;
    Text = QString::fromUtf8(Bytes);
    return true;
  }
  Used = CpAnsi;
  Text = AnsiToString(Bytes);
  return true;
}

// One line per CR LF, CR or LF, as the edit control shows them.
QString normalizeLineEnds(QString Text) {
  // The pairs go first. With the single CR replaced first, "a\r\nb" would turn into two line
  // breaks and show an empty line.
  Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return Text;
}

// "Log files|*.log|all|*.*" -> "Log files (*.log);;all (*.*)".
QString qtFilter(const QString &Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList out;
  // Takes the parts in pairs of name and masks; a name left over without masks is dropped.
  // "*.log;*.txt" becomes "*.log *.txt", and an empty filter gives an empty string.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString masks = parts.at(i + 1);
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << QStringLiteral("%1 (%2)").arg(parts.at(i), masks);
  }
  return out.join(QStringLiteral(";;"));
}

QFont::Weight boldWeight(TFontStyles s) { return s.Contains(fsBold) ? QFont::Bold : QFont::Normal; }

// Sets each attribute on or off, so styles the font had before do not survive.
void applyFontStyle(QFont &Font, TFontStyles Style) {
  Font.setWeight(boldWeight(Style));
  Font.setItalic(Style.Contains(fsItalic));
  Font.setUnderline(Style.Contains(fsUnderline));
  Font.setStrikeOut(Style.Contains(fsStrikeOut));
}

TFontStyles fontStyleOf(const QFont &Font) {
  TFontStyles s;
  if (Font.bold()) s.Include(fsBold);
  if (Font.italic()) s.Include(fsItalic);
  if (Font.underline()) s.Include(fsUnderline);
  if (Font.strikeOut()) s.Include(fsStrikeOut);
  return s;
}

// The number of lines as a string list counts them: a last line break
// opens no further line.
int lineCount(const QPlainTextEdit *Memo) {
  const QTextDocument *d = Memo->document();
  int n = d->blockCount();
  // "a\nb\n" has three blocks and counts as 2, the same as "a\nb". An empty document has one empty
  // block and counts as 0.
  if (n > 0 && d->lastBlock().text().isEmpty()) --n;
  return n;
}

}  // namespace

// --- TFindTextDialog ---------------------------------------------------------

TFindTextDialog::TFindTextDialog(TShowTextDialog *Viewer) : QDialog(Viewer), FViewer(Viewer) {
  setObjectName(QStringLiteral("FindDialog"));
  setWindowTitle(DT_("Find"));
  // The viewer stays usable while this window is open. SearchMemo reads the direction and the
  // options from here even when the window is hidden.
  setModal(false);
  auto *main = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  auto *label = new QLabel(DT_("Find what:"), this);
  edtFind = new QLineEdit(this);
  edtFind->setObjectName(QStringLiteral("edtFind"));
  edtFind->setMinimumWidth(220);
  label->setBuddy(edtFind);
  row->addWidget(label);
  row->addWidget(edtFind, 1);
  main->addLayout(row);

  auto *opts = new QHBoxLayout;
  auto *checks = new QVBoxLayout;
  cbWholeWord = new QCheckBox(DT_("Match &whole word only"), this);
  cbWholeWord->setObjectName(QStringLiteral("cbWholeWord"));
  cbMatchCase = new QCheckBox(DT_("Match &case"), this);
  cbMatchCase->setObjectName(QStringLiteral("cbMatchCase"));
  checks->addWidget(cbWholeWord);
  checks->addWidget(cbMatchCase);
  opts->addLayout(checks);
  auto *dir = new QGroupBox(DT_("Direction"), this);
  auto *dirl = new QHBoxLayout(dir);
  rbUp = new QRadioButton(DT_("&Up"), dir);
  rbUp->setObjectName(QStringLiteral("rbUp"));
  rbDown = new QRadioButton(DT_("&Down"), dir);
  rbDown->setObjectName(QStringLiteral("rbDown"));
  rbDown->setChecked(true);
  dirl->addWidget(rbUp);
  dirl->addWidget(rbDown);
  opts->addWidget(dir);
  main->addLayout(opts);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnFind = new IconButton(DT_("&Find next"), this);
  btnFind->setObjectName(QStringLiteral("btnFind"));
  btnFind->SetDefault(true);
  btnCancel = new IconButton(DT_("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->SetCancel(true);
  buttons->addWidget(btnFind);
  buttons->addWidget(btnCancel);
  main->addLayout(buttons);

  // The text is stored in SrchText before the search, so F3 and the saved settings have it even
  // when nothing is found.
  connect(btnFind, &QPushButton::clicked, this, [this] {
    const QString t = FindText();
    if (t.isEmpty()) return;
    FViewer->SrchText = t;
    if (!FViewer->SearchMemo(false, t, false))
      ShowErrorMsg(SafeFormat(DT_("\"%s\" not found!"), {t}));
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
}

QString TFindTextDialog::FindText() const { return edtFind->text(); }
void TFindTextDialog::SetFindText(const QString &Text) { edtFind->setText(Text); }
bool TFindTextDialog::Down() const { return rbDown->isChecked(); }
// Checks the wanted button and lets the group clear the other one; unchecking the active button of
// an exclusive group would have no effect.
void TFindTextDialog::SetDown(bool ADown) { (ADown ? rbDown : rbUp)->setChecked(true); }
bool TFindTextDialog::MatchCase() const { return cbMatchCase->isChecked(); }
bool TFindTextDialog::WholeWord() const { return cbWholeWord->isChecked(); }

void TFindTextDialog::hideEvent(QHideEvent *e) {
  QDialog::hideEvent(e);
  // Text that was typed but never searched for is kept as well. An empty field leaves the previous
  // search text in place.
  if (!FindText().isEmpty()) FViewer->SrchText = FindText();
}

// --- TShowTextDialog ---------------------------------------------------------

TShowTextDialog::TShowTextDialog(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ShowTextDialog"));
  setWindowTitle(DT_("Show text"));
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  setSizeGripEnabled(true);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);

  imlGlyphs = new TSvgIconList(
      {QStringLiteral("close"), QStringLiteral("doc-open"), QStringLiteral("printer"),
       QStringLiteral("doc-delete"), QStringLiteral("doc-view"), QStringLiteral("refresh"),
       QStringLiteral("goto-prev-sect"), QStringLiteral("goto-next-sect"),
       QStringLiteral("goto-prev-error"), QStringLiteral("goto-next-error"), QStringLiteral("font"),
       QStringLiteral("codepage"), QStringLiteral("doc-save-zip")},
      32, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  pnTop = new QWidget(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  pnTop->setFixedHeight(51);
  main->addWidget(pnTop);

  // The buttons get no position here; LayoutButtons places them. Those without a caption have
  // their glyph at the top, the others to the left of the text.
  const auto button = [this](const char *name, const QString &caption, const QString &hint,
                             int glyph) {
    auto *b = new IconButton(caption, pnTop);
    b->setObjectName(QLatin1String(name));
    b->SetImages(imlGlyphs);
    b->SetImageIndex(glyph);
    b->SetLayout(caption.isEmpty() ? blGlyphTop : blGlyphLeft);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
  };
  OpenBtn = button("OpenBtn", DT_("&Open"), DT_("Open file"), glOpen);
  ExportBtn = button("ExportBtn", QString(), DT_("Save as zip"), glSaveZip);
  UpdateBtn = button("UpdateBtn", QString(), DT_("Update"), glRefresh);
  FontBtn = button("FontBtn", QString(), DT_("Select font"), glFont);
  EncBtn = button("EncBtn", QString(), DT_("Select codepage"), glCodepage);
  PrintBtn = button("PrintBtn", DT_("&Print"), DT_("Print text"), glPrinter);
  DeleteBtn = button("DeleteBtn", DT_("&Delete"), DT_("Delete file or selected text"), glDelete);
  SearchBtn = button("SearchBtn", DT_("&Search"), DT_("Search text"), glView);
  PrevSectBtn = button("PrevSectBtn", QString(), DT_("Go to previous section"), glPrevSect);
  NextSectBtn = button("NextSectBtn", QString(), DT_("Go to next section"), glNextSect);
  PrevErrBtn = button("PrevErrBtn", QString(), DT_("Go to previous error"), glPrevError);
  NextErrBtn = button("NextErrBtn", QString(), DT_("Go to next error"), glNextError);
  CloseBtn = button("CloseBtn", DT_("Close"), DT_("Close window"), glClose);
  CloseBtn->SetCancel(true);
  CloseBtn->SetModalResult(mrCancel);

  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Keyboard selection keeps a movable cursor in the read-only text, which the status line, the
  // search and the deletion rely on. It is set after setReadOnly, because that call sets these
  // flags itself.
  Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont mf(QStringLiteral("Courier New"));
  mf.setStyleHint(QFont::TypeWriter);
  mf.setPointSize(8);
  Memo->setFont(mf);
  // The filter lets the viewer see the Delete key before Memo handles it.
  Memo->installEventFilter(this);
  main->addWidget(Memo, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  // Panel 0 shows the line position, panel 1 the code page and panel 2, which stretches, the
  // message of a failed jump.
  const int widths[3] = {150, 250, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(StatusBar);
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusBar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
  main->addWidget(StatusBar);

  ListSelectDialog = new TListSelectDialog(this);
  // Runs when the user picks a code page. FCodePageFromUser stops later Execute calls from
  // replacing the choice, and the file is read again at once in the new encoding.
  ListSelectDialog->SetOnSelect([this](int cp) {
    FCodePage = cp;
    FCodePageFromUser = true;
    LoadAndPosition();
  });
  FindDialog = new TFindTextDialog(this);

  connect(OpenBtn, &QPushButton::clicked, this, &TShowTextDialog::OpenBtnClick);
  connect(ExportBtn, &QPushButton::clicked, this, &TShowTextDialog::ExportBtnClick);
  connect(UpdateBtn, &QPushButton::clicked, this, &TShowTextDialog::UpdateBtnClick);
  connect(FontBtn, &QPushButton::clicked, this, &TShowTextDialog::FontBtnClick);
  connect(EncBtn, &QPushButton::clicked, this, &TShowTextDialog::EncBtnClick);
  connect(PrintBtn, &QPushButton::clicked, this, &TShowTextDialog::PrintBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TShowTextDialog::DeleteBtnClick);
  connect(SearchBtn, &QPushButton::clicked, this, &TShowTextDialog::SearchBtnClick);
  connect(PrevSectBtn, &QPushButton::clicked, this, &TShowTextDialog::PrevSectBtnClick);
  connect(NextSectBtn, &QPushButton::clicked, this, &TShowTextDialog::NextSectBtnClick);
  connect(PrevErrBtn, &QPushButton::clicked, this, &TShowTextDialog::PrevErrBtnClick);
  connect(NextErrBtn, &QPushButton::clicked, this, &TShowTextDialog::NextErrBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, [this] {
    if (FDlgType == stModal)
      done(mrCancel);
    else
      close();
  });
  connect(Memo, &QPlainTextEdit::cursorPositionChanged, this, &TShowTextDialog::ShowLinePos);
  // Needed beside the cursor signal, since a text change can alter the number of lines while the
  // cursor stays where it is.
  connect(Memo, &QPlainTextEdit::textChanged, this, &TShowTextDialog::ShowLinePos);

  resize(973, 512);
  // LWidth is the width for the next show: showEvent resizes to it, and hideEvent and
  // LoadViewSettings update it.
  LWidth = 973;
  PrinterSettings.Init();
  ExportPath = UserDocumentsDir();
  LayoutButtons();
}

// The settings are saved while Memo and the other child widgets still exist. The pointer is
// cleared only when it refers to this viewer, so destroying another instance leaves it alone.
TShowTextDialog::~TShowTextDialog() {
  SaveViewSettings();
  if (ShowTextDialog == this) ShowTextDialog = nullptr;
}

QString TShowTextDialog::StatusText(int Panel) const {
  return Panel >= 0 && Panel < 3 ? StatusPanels[Panel]->text() : QString();
}

// Places the shown buttons from left to right without gaps for the hidden ones. With Open and
// Export shown, Open starts at 2, Export at 2 + 100 = 102 and Update at 147. Some buttons share a
// flag: Update follows sbOpen, and each pair for sections and errors has one flag.
void TShowTextDialog::LayoutButtons() {
  const auto has = [this](TShowDlgBtn b) -> bool { return (FButtons >> b) & 1u; };
  struct Slot {
    IconButton *Button;
    int Width;
    bool Shown;
  };
  const Slot buttonSlots[] = {
      {OpenBtn, 101, has(sbOpen)},       {ExportBtn, 46, has(sbExport)},
      {UpdateBtn, 46, has(sbOpen)},      {FontBtn, 46, has(sbFont)},
      {EncBtn, 46, has(sbCodepage)},     {PrintBtn, 101, has(sbPrint)},
      {DeleteBtn, 101, has(sbErase)},    {SearchBtn, 101, has(sbSearch)},
      {PrevSectBtn, 46, has(sbSection)}, {NextSectBtn, 46, has(sbSection)},
      {PrevErrBtn, 46, has(sbError)},    {NextErrBtn, 46, has(sbError)},
  };
  int x = 2;
  for (const Slot &s : buttonSlots) {
    s.Button->setVisible(s.Shown);
    if (!s.Shown) continue;
    s.Button->setGeometry(x, 2, s.Width, 47);
    x += s.Width - 1;  // each button overlaps the one before by a pixel
  }
  // Close is not part of the row: it keeps 2 pixels of distance from the right edge, so it must be
  // placed again at each resize.
  CloseBtn->setGeometry(pnTop->width() - 131 - 2, 2, 131, 47);
}

void TShowTextDialog::resizeEvent(QResizeEvent *e) {
  QDialog::resizeEvent(e);
  LayoutButtons();
}

void TShowTextDialog::Execute(const QString &Title, const QString &TextFile,
                              const QString &PrevCap1, const QString &NextCap1,
                              const QString &SrchText1, const QString &PrevCap2,
                              const QString &NextCap2, const QString &SrchText2,
                              const QString &Filter, QPoint APos, int Line, TShowDlgType DlgType,
                              TShowDlgButtons Buttons, const TPrinterSettings &PrtSettings,
                              int CodePage) {
  // Set before the other overload runs, so new printer settings also reach a viewer that is
  // already open.
  PrinterSettings = PrtSettings;
  Execute(Title, TextFile, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2, SrchText2, Filter,
          APos, Line, DlgType, Buttons, CodePage);
}

void TShowTextDialog::Execute(const QString &Title, const QString &TextFile,
                              const QString &PrevCap1, const QString &NextCap1,
                              const QString &SrchText1, const QString &PrevCap2,
                              const QString &NextCap2, const QString &SrchText2,
                              const QString &Filter, QPoint APos, int Line, TShowDlgType DlgType,
                              TShowDlgButtons Buttons, int CodePage) {
  // An open viewer takes over just the file and the line; title, captions, filter, buttons and
  // type stay from the call that opened it. If the file does not exist, the old text stays and the
  // window merely comes to the front.
  if (isVisible()) {
    if (QFileInfo(TextFile).isFile()) {
      TextName = TextFile;
      LPos = Line;
      setWindowTitle(FTitle + QStringLiteral(" [") + TextFile + QLatin1Char(']'));
      LoadAndPosition();
    }
    raise();
    activateWindow();
    return;
  }
  // A position read from the settings file takes precedence over APos.
  if (!PosFromIni) PlaceForm(this, APos);
  FTitle = Title;
  setWindowTitle(Title + QStringLiteral(" [") + TextFile + QLatin1Char(']'));
  FFilter = Filter;
  LPos = Line;
  FButtons = Buttons;
  PrevSectBtn->setToolTip(PrevCap1);
  NextSectBtn->setToolTip(NextCap1);
  SectText = SrchText1;
  PrevErrBtn->setToolTip(PrevCap2);
  NextErrBtn->setToolTip(NextCap2);
  ErrText = SrchText2;
  LayoutButtons();
  // A code page the user chose in this viewer stays.
  if (!FCodePageFromUser) FCodePage = CodePage;
  FDlgType = DlgType;
  // Tested before the window is shown, so a missing file gives a message and no empty viewer.
  if (!QFileInfo(TextFile).isFile()) {
    ShowErrorMsg(DT_("File: ") + SafeFormat(DT_("\"%s\" not found!"), {TextFile}));
    return;
  }
  TextName = TextFile;
  // Neither branch loads the text itself; showEvent does. exec returns when the viewer is closed,
  // while show returns at once and leaves it open.
  if (DlgType == stModal) {
    setModal(true);
    exec();
  } else {
    setModal(false);
    show();
  }
}

// Runs at each show, so a viewer that was hidden and is opened again reads the file anew. The
// printer list is also read again, as printers may have come or gone since.
void TShowTextDialog::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  ListSelectDialog->SetSorted(false);
  ListSelectDialog->SetWidth(width() / 4);
  const QStringList printers = QPrinterInfo::availablePrinterNames();
  if (printers.isEmpty()) {
    PrinterSettings.PrtName.clear();
  } else if (!printers.contains(PrinterSettings.PrtName)) {
    const QString def = QPrinterInfo::defaultPrinterName();
    PrinterSettings.PrtName = def.isEmpty() ? printers.first() : def;
  }
  // Qt's print dialog can always print into a PDF file, so printing stays
  // possible on a machine without printers.
  PrintBtn->setEnabled(true);
  resize(LWidth, height());
  KeepFormOnScreen(this);
  LoadAndPosition();
  raise();
  activateWindow();
  Memo->setFocus();
}

void TShowTextDialog::hideEvent(QHideEvent *e) {
  QDialog::hideEvent(e);
  // Remembered here so that the next show and SaveViewSettings have the width the user last gave
  // the window.
  LWidth = width();
  FindDialog->hide();
  ListSelectDialog->hide();
}

void TShowTextDialog::reject() {
  // A modeless viewer hides as well: close() would come back here from the
  // close event and leave it open.
  done(FDlgType == stModal ? int(mrCancel) : int(QDialog::Rejected));
}

// An empty FileName reads the current file again. TextName and Memo change only after the bytes
// have been read, so a failed attempt leaves name and text as they were. Bytes that do not fit the
// encoding are no failure: they are shown as ANSI after a message, and the result is true.
bool TShowTextDialog::LoadText(const QString &FileName) {
  const QString name = FileName.isEmpty() ? TextName : FileName;
  if (name.isEmpty() || !QFileInfo(name).isFile()) return false;
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return false;
  if (f.size() > INT_MAX) return false;
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return false;
  QString text;
  int used = CpAnsi;
  if (!decodeText(bytes, FCodePage, text, used)) {
    ShowErrorMsgAt(BottomRightPos(EncBtn), DT_("Invalid code page - Windows default is used!"));
    // The request is changed too, so loading the same file again does not repeat the message.
    FCodePage = CpAnsi;
    used = CpAnsi;
    text = AnsiToString(bytes);
  }
  TextName = name;
  FUsedCodePage = used;
  Memo->setPlainText(normalizeLineEnds(text));
  StatusPanels[1]->setText(used == CpUtf16 ? QStringLiteral("1200 (UTF-16)")
                                           : CodePageName(quint32(used)));
  return true;
}

void TShowTextDialog::LoadAndPosition() {
  if (!LoadText()) {
    // The error text takes the place of the old content, so the window does not show text under
    // the name of a file that could not be read.
    Memo->setPlainText(QStringLiteral("*** ") +
                       SafeFormat(DT_("Error loading file: \"%s\""), {TextName}));
    return;
  }
  const int lines = lineCount(Memo);
  QTextCursor c(Memo->document());
  if (LPos > 0 && LPos < lines) {
    // Blocks count from 0, hence the 1 taken off.
    c.setPosition(Memo->document()->findBlockByNumber(LPos - 1).position());
    Memo->setTextCursor(c);
    Memo->ensureCursorVisible();
  } else {
    c.movePosition(QTextCursor::End);
    Memo->setTextCursor(c);
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
  }
  // The next F3 searches upward; from the end of the text that is the direction in which there is
  // something to find.
  FindDialog->SetDown(false);
  ShowLinePos();
}

void TShowTextDialog::ReloadText() {
  if (isVisible()) LoadAndPosition();
}

void TShowTextDialog::ShowLinePos() {
  const int line = Memo->textCursor().blockNumber() + 1;
  StatusPanels[0]->setText(
      SafeFormat(DT_(" Line: %u of %u"), {unsigned(line), unsigned(lineCount(Memo) + 1)}));
}

// Searches in the direction set in the find dialog, or in the opposite one with Reverse. A hit is
// selected and scrolled into view; without one the cursor stays where it was and the result is
// false, as it is for an empty Text.
bool TShowTextDialog::SearchMemo(bool ScrollMore, const QString &Text, bool Reverse) {
  if (Text.isEmpty()) return false;
  const bool down = FindDialog->Down() != Reverse;
  QTextDocument::FindFlags fl;
  if (!down) fl |= QTextDocument::FindBackward;
  if (FindDialog->MatchCase()) fl |= QTextDocument::FindCaseSensitively;
  if (FindDialog->WholeWord()) fl |= QTextDocument::FindWholeWords;
  const QTextCursor cur = Memo->textCursor();
  QTextCursor from(Memo->document());
  // Starts beyond the present selection so that the same hit is not found twice. With characters
  // 10 to 15 selected, a downward search starts at 15 and an upward one at 10.
  from.setPosition(down ? cur.selectionEnd() : cur.selectionStart());
  const QTextCursor found = Memo->document()->find(Text, from, fl);
  if (found.isNull()) return false;
  Memo->setTextCursor(found);
  Memo->ensureCursorVisible();
  if (ScrollMore) {
    // Two more lines below the found one show what follows it.
    const int first = Memo->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int at = found.blockNumber();
    if (first < at) {
      QScrollBar *sb = Memo->verticalScrollBar();
      sb->setValue(sb->value() + std::min(2, at - first));
    }
  }
  return true;
}

void TShowTextDialog::GoTo(const QString &Text, bool Down, bool ScrollMore, const QString &NotFound,
                           bool ShowEnd) {
  // Text and direction go into the find dialog because SearchMemo reads the direction there, and
  // so that F3 afterwards continues the same search.
  FindDialog->SetFindText(Text);
  FindDialog->SetDown(Down);
  if (SearchMemo(ScrollMore, Text, false)) {
    StatusPanels[2]->clear();
    return;
  }
  // A new cursor stands at the start of the text, where an upward search without a hit ends. A
  // downward one ends on the last line, and the button for the other direction then searches back
  // from there.
  QTextCursor c(Memo->document());
  if (Down) {
    // The lower limit of 0 covers an empty text, for which lineCount is 0.
    const int last = std::max(0, lineCount(Memo) - 1);
    c.setPosition(Memo->document()->findBlockByNumber(last).position());
  }
  Memo->setTextCursor(c);
  if (!Down || ShowEnd) Memo->ensureCursorVisible();
  StatusPanels[2]->setText(NotFound);
}

void TShowTextDialog::NextSectBtnClick() {
  GoTo(SectText, true, true, DT_("No further sections!"), true);
}

void TShowTextDialog::PrevSectBtnClick() {
  GoTo(SectText, false, false, DT_("No further sections!"), true);
}

void TShowTextDialog::NextErrBtnClick() {
  GoTo(ErrText, true, true, DT_("No further errors!"), false);
}

void TShowTextDialog::PrevErrBtnClick() {
  GoTo(ErrText, false, false, DT_("No further errors!"), true);
}

void TShowTextDialog::SearchBtnClick() {
  // Offers the last search text again, selected, so that typing replaces it. A text put into the
  // field by a section or error jump is overwritten here.
  FindDialog->SetFindText(SrchText);
  FindDialog->SetDown(true);
  FindDialog->move(TopRightPos(SearchBtn));
  FindDialog->show();
  FindDialog->raise();
  FindDialog->activateWindow();
  FindDialog->edtFind->setFocus();
  FindDialog->edtFind->selectAll();
}

// Repeats the search for the text in the find dialog, else for the stored one, which may come from
// the settings file. If both are empty the dialog opens instead. With Down set there, F3 searches
// down and Shift+F3 up.
void TShowTextDialog::FindNext(bool Reverse) {
  QString t = FindDialog->FindText();
  if (t.isEmpty()) t = SrchText;
  if (t.isEmpty()) {
    SearchBtnClick();
    return;
  }
  if (!SearchMemo(false, t, Reverse)) ShowErrorMsg(SafeFormat(DT_("\"%s\" not found!"), {t}));
}

void TShowTextDialog::UpdateBtnClick() { LoadAndPosition(); }

void TShowTextDialog::OpenBtnClick() {
  const QString dir = QFileInfo(TextName).absolutePath();
  const QString name = QFileDialog::getOpenFileName(this, FTitle, dir, qtFilter(FFilter));
  if (name.isEmpty() || !QFileInfo(name).isFile()) return;
  // LoadText makes the new file the current one on success; on failure the title must go on naming
  // the old file.
  if (LoadText(name)) setWindowTitle(FTitle + QStringLiteral(" [") + name + QLatin1Char(']'));
}

// A font sized in pixels reports a point size of -1 and gets 8 points. Other sizes are held
// between 6 and 24, so 30 becomes 24.
void TShowTextDialog::FontBtnClick() {
  bool ok = false;
  QFont f = QFontDialog::getFont(&ok, Memo->font(), this, DT_("Select font"),
                                 QFontDialog::MonospacedFonts);
  if (!ok) return;
  // The sizes a text view offers.
  f.setPointSize(std::clamp(f.pointSize() > 0 ? f.pointSize() : 8, 6, 24));
  Memo->setFont(f);
}

void TShowTextDialog::EncBtnClick() {
  QList<TCodePageItem> list;
  if (!GetCodePageList(list, DT_("Automatic"))) return;
  QList<QPair<QString, int>> items;
  int current = -1;
  for (const TCodePageItem &i : list) {
    if (int(i.CodePage) == FCodePage) current = int(items.size());
    items.append({i.Text, int(i.CodePage)});
  }
  ListSelectDialog->Assign(items, -1);
  ListSelectDialog->ShowList(BottomLeftPos(EncBtn) + QPoint(0, 2), Memo->height());
  // The row is an index into items. This relies on the list keeping their order, for which
  // showEvent turns its sorting off.
  if (current >= 0) ListSelectDialog->lbSelect->setCurrentRow(current);
}

void TShowTextDialog::DeleteBtnClick() {
  const QPoint at(x() + 200, y() + 100);
  // A selection takes precedence: the button then cuts that text out of the file and does not
  // offer to delete the file itself.
  if (Memo->textCursor().hasSelection()) {
    DeleteSelection();
    return;
  }
  if (ConfirmMsgAt(at, SafeFormat(DT_("Delete file \"%s\"?"), {TextName}), mbYes)) {
    // The text is cleared only when the file has really been removed.
    if (QFile::remove(TextName)) Memo->clear();
  }
  if (FDlgType == stModal) done(mrCancel);
}

void TShowTextDialog::DeleteSelection() {
  const QPoint at(x() + 200, y() + 100);
  if (!ConfirmMsgAt(at, DT_("Delete selected text?"), mbYes)) return;
  // Read-only stops the user's input, not changes made through a cursor, so the text can be
  // removed here.
  QTextCursor c = Memo->textCursor();
  c.removeSelectedText();
  Memo->setTextCursor(c);
  // The rest is written as UTF-8 with its mark, with the line breaks of
  // the suite's logs, over the old file only once it is complete.
  QString text = Memo->toPlainText();
  // Memo holds single "\n" breaks since normalizeLineEnds, so each one is widened exactly once.
  // The UTF-8 mark added next lets decodeText recognise the encoding when the code page is
  // automatic.
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
  // A crash or a full disk leaves the old file as it was.
  AtomicFile out(TextName);
  // Each step runs only if the ones before it returned 0, so err keeps the first error for the
  // message.
  uint32_t err = out.Create();
  if (err == 0) err = out.WriteAll(bytes.constData(), bytes.size());
  if (err == 0) err = out.Commit(true);
  if (err != 0) {
    out.Abort();
    ShowErrorMsg(SafeFormat(DT_("Error writing to \"%s\""), {TextName}) + QStringLiteral("\r\n") +
                 SystemErrorMessage(err));
  }
}

void TShowTextDialog::ExportBtnClick() {
  // Proposes the text file's name without its last extension: "backup.log" becomes "backup.zip" in
  // the folder of the last export, and "a.b.log" becomes "a.b.zip".
  const QString start = ExportPath + QLatin1Char('/') + QFileInfo(TextName).completeBaseName() +
                        QStringLiteral(".zip");
  QFileDialog dlg(this, DT_("Save text file as zip archive"), start,
                  qtFilter(DT_("Zip archives") + QStringLiteral("|*.zip")));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(QStringLiteral("zip"));
  dlg.selectFile(start);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  const QString zip = dlg.selectedFiles().first();
  // The folder is kept for the next export and is written with the view settings.
  ExportPath = QFileInfo(zip).absolutePath();
  ExportToZip(zip);
}

// Plain Delete in the text removes the selection after a question. The key is consumed even
// without a selection, and unlike the button it never offers to delete the file.
bool TShowTextDialog::eventFilter(QObject *o, QEvent *e) {
  if (o == Memo && e->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(e);
    if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
      if (Memo->textCursor().hasSelection()) DeleteSelection();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// Receives the keys that the focused child has not consumed. Ctrl+F opens the search, and F3
// repeats it, with Shift in the opposite direction.
void TShowTextDialog::keyPressEvent(QKeyEvent *e) {
  if (ShowFocusedHint(this, e)) return;
  if (e->key() == Qt::Key_F && e->modifiers() == Qt::ControlModifier) {
    SearchBtnClick();
    return;
  }
  if (e->key() == Qt::Key_F3) {
    FindNext(e->modifiers() & Qt::ShiftModifier);
    return;
  }
  QDialog::keyPressEvent(e);
}

// --- Settings ----------------------------------------------------------------

void TShowTextDialog::LoadViewSettings(const QString &AIniName) {
  // Without an existing file FIniName stays empty, and SaveViewSettings then writes nothing.
  if (AIniName.isEmpty() || !QFileInfo(AIniName).isFile()) return;
  FIniName = AIniName;
  // Tells Execute not to place the window at APos.
  PosFromIni = true;
  const TMemIniFile ini(AIniName);
  const QString s = QString::fromLatin1(kViewSection);
  // The present values serve as defaults, so a missing entry changes nothing.
  const int top = ini.ReadInteger(s, QStringLiteral("Top"), y());
  const int left = ini.ReadInteger(s, QStringLiteral("Left"), x());
  const int h = ini.ReadInteger(s, QStringLiteral("Height"), height());
  const int w = ini.ReadInteger(s, QStringLiteral("Width"), width());
  move(left, top);
  resize(w, h);
  // Must be set along with the resize, because showEvent applies LWidth again.
  LWidth = w;
  ExportPath = ini.ReadString(s, QStringLiteral("ExportPath"), ExportPath);
  QFont f = Memo->font();
  f.setFamily(ini.ReadString(s, QStringLiteral("FontName"), f.family()));
  f.setPointSize(ini.ReadInteger(s, QStringLiteral("FontSize"), f.pointSize()));
  applyFontStyle(f,
                 TFontStyles::FromBits(quint8(ini.ReadInteger(s, QStringLiteral("FontStyle"), 0))));
  Memo->setFont(f);
  SrchText = ini.ReadString(s, QStringLiteral("SearchString"), SrchText);
}

void TShowTextDialog::SaveViewSettings() {
  if (FIniName.isEmpty() || !QFileInfo(FIniName).isFile()) return;
  // The destructor calls this method, and an exception that escaped from a destructor would end
  // the program.
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
    const QString s = QString::fromLatin1(kViewSection);
    ini.WriteInteger(s, QStringLiteral("Top"), y());
    ini.WriteInteger(s, QStringLiteral("Left"), x());
    ini.WriteInteger(s, QStringLiteral("Height"), height());
    // A hidden viewer uses the width remembered by hideEvent.
    ini.WriteInteger(s, QStringLiteral("Width"), isVisible() ? width() : LWidth);
    ini.WriteString(s, QStringLiteral("ExportPath"), ExportPath);
    const QFont f = Memo->font();
    ini.WriteString(s, QStringLiteral("FontName"), f.family());
    ini.WriteInteger(s, QStringLiteral("FontSize"), f.pointSize());
    ini.WriteInteger(s, QStringLiteral("FontStyle"), fontStyleOf(f).Bits());
    ini.WriteString(s, QStringLiteral("SearchString"), SrchText);
    ini.UpdateFile();
  } catch (const Exception &) {
    // The view settings are a convenience: a settings file that cannot be
    // written keeps its old values.
  }
}

TPrinterSettings LoadPrinterSettings(const QString &IniName, const QString &Section) {
  TPrinterSettings p;
  p.Init();
  if (IniName.isEmpty() || Section.isEmpty()) return p;
  // Also remembered for the viewer: ShowTextFile reads the view settings from this file, so
  // printer settings should be loaded before the first viewer is opened.
  printerIniName() = IniName;
  try {
    const TMemIniFile ini(IniName);
    p.PrtName = ini.ReadString(Section, QStringLiteral("Printer"), p.PrtName);
    // Margins are in units of 0.1 mm, the scale PrintLines draws in: 150 is 15 mm.
    p.Margins.setTop(ini.ReadInteger(Section, QStringLiteral("TopMargin"), 150));
    p.Margins.setBottom(ini.ReadInteger(Section, QStringLiteral("BottomMargin"), 150));
    p.Margins.setLeft(ini.ReadInteger(Section, QStringLiteral("LeftMargin"), 200));
    p.Margins.setRight(ini.ReadInteger(Section, QStringLiteral("RightMargin"), 100));
    p.FontName = ini.ReadString(Section, QStringLiteral("FontName"), QStringLiteral("Courier New"));
    p.FontSize = ini.ReadInteger(Section, QStringLiteral("FontSize"), 10);
    p.FontStyle =
        TFontStyles::FromBits(quint8(ini.ReadInteger(Section, QStringLiteral("FontStyle"), 0)));
    const int o = ini.ReadInteger(Section, QStringLiteral("Orientation"), 0);
    // 1 means landscape and 0 portrait; another number in the file counts as portrait.
    p.Orientation = o == 0 || o == 1 ? o : 0;
  } catch (const Exception &) {
    // An unreadable file gives the defaults.
  }
  return p;
}

// Has no handler of its own: an exception while writing goes on to the caller, unlike in
// SaveViewSettings. An empty file or section name writes nothing.
void SavePrinterSettings(const QString &IniName, const QString &Section,
                         const TPrinterSettings &Settings) {
  if (IniName.isEmpty() || Section.isEmpty()) return;
  printerIniName() = IniName;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  ini.WriteString(Section, QStringLiteral("Printer"), Settings.PrtName);
  ini.WriteInteger(Section, QStringLiteral("TopMargin"), Settings.Margins.top());
  ini.WriteInteger(Section, QStringLiteral("BottomMargin"), Settings.Margins.bottom());
  ini.WriteInteger(Section, QStringLiteral("LeftMargin"), Settings.Margins.left());
  ini.WriteInteger(Section, QStringLiteral("RightMargin"), Settings.Margins.right());
  ini.WriteString(Section, QStringLiteral("FontName"), Settings.FontName);
  ini.WriteInteger(Section, QStringLiteral("FontSize"), Settings.FontSize);
  ini.WriteInteger(Section, QStringLiteral("FontStyle"), Settings.FontStyle.Bits());
  ini.WriteInteger(Section, QStringLiteral("Orientation"), Settings.Orientation);
  ini.UpdateFile();
}

// --- Printing ----------------------------------------------------------------

namespace {

// Splits a line that is wider than Width into printed lines: each part is
// cut after the last blank that fits, else after the last path separator,
// else after the last "}", else where the characters stop fitting; the
// continuation lines begin with "* ".
QStringList wrapLine(const QString &Line, const QFontMetricsF &Fm, qreal Width) {
  QStringList out;
  QString rest = Line;
  bool first = true;
  while (true) {
    const QString lead = first ? QString() : QStringLiteral("* ");
    const QString s = lead + rest;
    // Stops when the rest fits, and also when a single character is left after the lead. Since
    // each cut below takes at least one character of the text, the loop ends even for a Width
    // narrower than a character.
    if (Fm.horizontalAdvance(s) <= Width || s.size() <= lead.size() + 1) {
      out << s;
      break;
    }
    // The longest prefix that fits (at least one character of the text).
    int lo = int(lead.size()) + 1, hi = int(s.size());
    // A binary search for the longest prefix that fits. mid is rounded up: with lo 4 and hi 5,
    // rounding down would give 4 again and the loop would not end.
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (Fm.horizontalAdvance(s.left(mid)) <= Width)
        lo = mid;
      else
        hi = mid - 1;
    }
    const int fit = lo;
    int cut = -1;
    // Looks backward from the last fitting character and stops at the lead, so the blank in "* "
    // is never taken as a break. The separator stays on the upper line: if 6 characters of "one
    // two three" fit, the cut falls after "one " and the next part begins with "* two".
    for (const QString &breaks :
         {QStringLiteral(" "), QStringLiteral("\\/"), QStringLiteral("}")}) {
      for (int i = fit - 1; i >= int(lead.size()); --i) {
        if (breaks.contains(s.at(i))) {
          cut = i + 1;
          break;
        }
      }
      if (cut > int(lead.size())) break;
      cut = -1;
    }
    if (cut < 0) cut = fit;
    out << s.left(cut);
    rest = s.mid(cut);
    first = false;
    if (rest.isEmpty()) break;
  }
  return out;
}

}  // namespace

// Prints the lines Line1 to Line2 of Memo, counted from 0 and both included; a negative or too
// large Line2 means the last line. The result is false only when painting cannot begin.
bool TShowTextDialog::PrintLines(QPrinter &Printer, int Line1, int Line2) {
  const QStringList all = Memo->toPlainText().split(QLatin1Char('\n'));
  const int count = lineCount(Memo);
  if (Line2 < 0 || Line2 >= count) Line2 = count - 1;
  Line1 = std::max(0, Line1);

  // Set before the paint rectangle is read below, since its width and height depend on the
  // orientation.
  Printer.setPageOrientation(PrinterSettings.Orientation == 1 ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
  Printer.setDocName(windowTitle());
  QPainter p;
  if (!p.begin(&Printer)) return false;
  // Set after begin has succeeded, so the early return above has no cursor to restore.
  QApplication::setOverrideCursor(Qt::WaitCursor);

  // Units of 0.1 mm, y growing downward.
  const qreal dots = Printer.resolution() / 254.0;
  // An inch has 254 units of 0.1 mm. At 600 dots per inch one unit is 600 / 254, about 2.36 dots,
  // and all positions below can be given in units.
  p.scale(dots, dots);
  const QRectF paper = Printer.pageLayout().paintRect(QPageLayout::Millimeter);
  const QMargins &m = PrinterSettings.Margins;
  // pageH and pageW are the lower and right limits, not sizes: a printable height of 2900 units
  // with a bottom margin of 150 gives 2750. The fixed sizes apply when the printer reports no
  // printable area.
  const int pageH =
      (paper.height() > 0 ? int(std::lround(paper.height() * 10)) : 2900) - m.bottom();
  const int pageW = (paper.width() > 0 ? int(std::lround(paper.width() * 10)) : 2000) - m.right();
  const int left = m.left();
  const int top = m.top();
  const qreal textW = pageW - left;

  // A point is about 0.353 mm, so 10 points give 35 units for the line height.
  const int lh = int(std::lround(PrinterSettings.FontSize * 3.53));
  QFont regular(PrinterSettings.FontName.isEmpty() ? QStringLiteral("Courier New")
                                                   : PrinterSettings.FontName);
  regular.setStyleHint(QFont::TypeWriter);
  // With the painter scaled, one font pixel is one unit of 0.1 mm. The minimum of 1 is there
  // because Qt does not accept a pixel size of 0.
  regular.setPixelSize(std::max(1, lh));
  // The line height is the height of a character cell.
  const qreal cell = QFontMetricsF(regular).height();
  // Shrinks the font so that its whole cell fits the line height: with lh 35 and a measured cell
  // of 40, the new size is 35 * 35 / 40, rounded to 31.
  if (cell > 0) regular.setPixelSize(std::max(1, int(std::lround(lh * lh / cell))));
  applyFontStyle(regular, PrinterSettings.FontStyle);
  QFont bold = regular;
  bold.setWeight(QFont::Bold);
  bold.setItalic(false);
  bold.setUnderline(false);
  bold.setStrikeOut(false);
  const QFontMetricsF fmRegular(regular), fmBold(bold);
  p.setBackground(Qt::white);
  p.setPen(Qt::black);

  // y is the top of the next line and page the number of headers printed; both lambdas below
  // change them by reference.
  int y = top;
  int page = 0;
  // Prints title and page number, then the file name and a rule, and moves y below them. It leaves
  // the regular font set for the lines that follow.
  const auto header = [&] {
    ++page;
    p.setFont(bold);
    p.drawText(QPointF(left, y + fmBold.ascent()), FTitle);
    const QString pg = SafeFormat(DT_("Page: %u"), {unsigned(page)});
    p.drawText(QPointF(pageW - fmBold.horizontalAdvance(pg), y + fmBold.ascent()), pg);
    y += lh + 3;
    const QString file = DT_("File: ");
    p.drawText(QPointF(left, y + fmBold.ascent()),
               file + ShortenPath(TextName, 80 - int(file.size())));
    y += lh + 3;
    p.drawLine(QPointF(left, y + 5), QPointF(pageW, y + 5));
    p.setFont(regular);
    y += 20;
  };
  const auto printLine = [&](const QString &s) {
    // A new page starts only when there is a line to put on it, so a text that ends exactly at the
    // limit leaves no empty page behind. y equals top at the start of each page, the first
    // included, and that triggers the header.
    if (y >= pageH) {
      Printer.newPage();
      y = top;
    }
    if (y == top) header();
    p.drawText(QPointF(left, y + fmRegular.ascent()), s);
    y += lh + 3;
  };
  for (int i = Line1; i <= Line2 && i < all.size(); ++i) {
    const QString &line = all.at(i);
    if (fmRegular.horizontalAdvance(line) <= textW) {
      printLine(line);
      continue;
    }
    for (const QString &part : wrapLine(line, fmRegular, textW)) printLine(part);
  }
  if (page == 0) header();  // an empty text still gets its page
  p.end();
  QApplication::restoreOverrideCursor();
  return true;
}

// Prints the whole text on the stored printer, or on the one QPrinter chooses when that name is
// not installed. Without printers the result is false.
bool TShowTextDialog::PrintWithoutDialog() {
  const QStringList printers = QPrinterInfo::availablePrinterNames();
  if (printers.isEmpty()) return false;
  QPrinter printer(QPrinter::HighResolution);
  if (printers.contains(PrinterSettings.PrtName)) printer.setPrinterName(PrinterSettings.PrtName);
  return PrintLines(printer);
}

void TShowTextDialog::PrintBtnClick() {
  // These values stand for the whole text; PrintLines turns -1 into the last line.
  int l1 = 0, l2 = -1;
  const QTextCursor c = Memo->textCursor();
  if (c.hasSelection() && ConfirmMsg(DT_("Print selected lines?"))) {
    // Whole lines are printed, from the one holding the start of the selection to the one holding
    // its end.
    l1 = Memo->document()->findBlock(c.selectionStart()).blockNumber();
    l2 = Memo->document()->findBlock(c.selectionEnd()).blockNumber();
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!PrinterSettings.PrtName.isEmpty()) printer.setPrinterName(PrinterSettings.PrtName);
  printer.setPageOrientation(PrinterSettings.Orientation == 1 ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() != QDialog::Accepted) return;
  PrintLines(printer, l1, l2);
}

// --- Entries -----------------------------------------------------------------

void ShowTextFile(const QString &Title, const QString &TextFile, const QString &PrevCap1,
                  const QString &NextCap1, const QString &SrchText1, const QString &PrevCap2,
                  const QString &NextCap2, const QString &SrchText2, const QString &Filter,
                  QPoint APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                  const TPrinterSettings &PrtSettings, int CodePage) {
  if (!ShowTextDialog) {
    ShowTextDialog = new TShowTextDialog(nullptr);
    // The view settings are read once, when the viewer is created. An APos of (0, -1) skips them,
    // so Execute then places the window itself.
    if (APos != QPoint(0, -1)) ShowTextDialog->LoadViewSettings(printerIniName());
  }
  // A modal viewer ends with the call (its destructor clears the pointer);
  // a modeless one stays open.
  const std::unique_ptr<TShowTextDialog> modal(DlgType == stModal ? ShowTextDialog : nullptr);
  ShowTextDialog->Execute(Title, TextFile, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2,
                          SrchText2, Filter, APos, Line, DlgType, Buttons, PrtSettings, CodePage);
}

void ShowPlainTextFile(const QString &Title, const QString &TextFile, QPoint APos,
                       TShowDlgType DlgType, TShowDlgButtons Buttons,
                       const TPrinterSettings &PrtSettings, bool AtEnd, int CodePage) {
  // A line of -1 makes LoadAndPosition go to the end, 1 asks for the first line. The section and
  // error texts are empty, and SearchMemo finds nothing for those.
  ShowTextFile(Title, TextFile, QString(), QString(), QString(), QString(), QString(), QString(),
               QString(), APos, AtEnd ? -1 : 1, DlgType, Buttons, PrtSettings, CodePage);
}

// Uses a viewer for decoding and layout without showing it. A missing or unreadable file prints
// nothing, and the caller is not told.
void PrintTextFile(const QString &FileName, const TPrinterSettings &PrtSettings, int CodePage) {
  if (!QFileInfo(FileName).isFile()) return;
  if (!ShowTextDialog) ShowTextDialog = new TShowTextDialog(nullptr);
  const std::unique_ptr<TShowTextDialog> v(ShowTextDialog);  // its destructor clears the pointer
  v->PrinterSettings = PrtSettings;
  // A negative code page is taken as 0, the automatic choice.
  v->FCodePage = std::max(0, CodePage);
  if (v->LoadText(FileName)) {
    // PrintLines puts FTitle into the page header and the window title into the document name, so
    // both are set before printing.
    v->FTitle = QFileInfo(FileName).fileName();
    v->setWindowTitle(v->FTitle);
    v->PrintWithoutDialog();
  }
}
