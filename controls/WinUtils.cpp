/*
 * A collection of helpers for windows, measuring, code pages, power actions and menus. Placement
 * runs from PlaceForm, which picks a position, through FitIntoWorkArea to placeAt; for a hidden
 * window the position is also stored as a property, which KeepFormOnScreen applies again once the
 * window is visible. Scaling goes through MulDiv with 96 DPI as the usual base. Settings that
 * belong to one widget or action are kept on that object, as dynamic properties or child objects,
 * so they vanish with it.
 */
#include "WinUtils.h"

#include "ActionRecord.h"
#include "CodePages.h"
#include "WinApiUtils.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iconv.h>

namespace {

// The QPointer turns null when the form is destroyed, so MainForm falls back to its search instead
// of returning a dangling pointer.
QPointer<QWidget> &mainFormRef() {
  static QPointer<QWidget> f;
  return f;
}

const char *const kDefaultMonitor = "cvDefaultMonitor";
const char *const kPlacedAt = "cvPlacedAt";

// A move before the first show may not last once the frame is added, so the place is noted for
// KeepFormOnScreen.
void placeAt(QWidget *form, int x, int y) {
  form->move(x, y);
  if (!form->isVisible()) form->setProperty(kPlacedAt, QPoint(x, y));
}

// For a point outside all screens, takes the one with the smallest squared distance to its
// rectangle. With a screen of columns 0 to 1919, a point at column 2000 on one of its rows has dx
// 81, dy 0 and distance 6561. A bestDist of -1 means none measured yet; the result is null only
// when there is no screen.
QScreen *screenNearest(QPoint p) {
  if (QScreen *s = QGuiApplication::screenAt(p)) return s;
  QScreen *best = QGuiApplication::primaryScreen();
  qint64 bestDist = -1;
  for (QScreen *s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const int dx =
        p.x() < g.left() ? g.left() - p.x() : (p.x() > g.right() ? p.x() - g.right() : 0);
    const int dy =
        p.y() < g.top() ? g.top() - p.y() : (p.y() > g.bottom() ? p.y() - g.bottom() : 0);
    const qint64 d = qint64(dx) * dx + qint64(dy) * dy;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = s;
    }
  }
  return best;
}

QSize outerSize(const QWidget *w) {
  const QRect fg = w->frameGeometry();
  return fg.isValid() ? fg.size() : w->size();
}

QWidget *topLevel(const QWidget *w) { return w ? w->window() : nullptr; }

}  // namespace

void SetMainForm(QWidget *Form) { mainFormRef() = Form; }

// A form set by SetMainForm is returned even while hidden; the search accepts visible main windows
// only.
QWidget *MainForm() {
  if (mainFormRef()) return mainFormRef();
  for (QWidget *w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow *>(w) && w->isVisible()) return w;
  return nullptr;
}

void SetDefaultMonitor(QWidget *Form, TDefaultMonitor Monitor) {
  if (Form) Form->setProperty(kDefaultMonitor, int(Monitor));
}

// A form without the property is treated as dmActiveForm. Where the reference window is missing or
// has no screen, the primary screen is used.
QScreen *FormMonitor(QWidget *Form) {
  const QVariant v = Form ? Form->property(kDefaultMonitor) : QVariant();
  QWidget *ref = nullptr;
  switch (v.isValid() ? v.toInt() : int(dmActiveForm)) {
    case dmDesktop:
    case dmPrimary: return QGuiApplication::primaryScreen();
    case dmMainForm: ref = MainForm(); break;
    default:
      ref = QApplication::activeWindow();
      // The form cannot be the reference for its own placement, so the main form takes over.
      if (ref == Form) ref = nullptr;
      if (!ref) ref = MainForm();
      break;
  }
  if (ref && ref->screen()) return ref->screen();
  return QGuiApplication::primaryScreen();
}

// A * B / C, rounded to the nearest whole number: 10 * 120 / 96 is 12.5 and gives 13. The product
// is formed in long double and so does not overflow int. A zero C or a result outside 32 bits
// gives -1, which can also be a regular result.
int MulDiv(int A, int B, int C) {
  if (C == 0) return -1;
  const long double q = (long double)A * B / C;
  const long double r = std::round(q);  // halves away from zero
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return int(r);
}

QString TryFormat(const QString &Fmt, const QList<FormatArg> &Args) {
  return SafeFormat(Fmt, Args);
}

// --- Placement

void FitIntoWorkArea(int &X, int &Y, int Width, int Height) {
  // The top left corner alone decides the screen; a window reaching across two screens is fitted
  // into the one that holds its corner.
  QScreen *scr = screenNearest(QPoint(X, Y));
  if (!scr) return;
  const QRect wa = scr->availableGeometry();
  const auto S = [&](int n) { return ScaleToMonitorDpi(n, scr); };
  const int right = wa.x() + wa.width(), bottom = wa.y() + wa.height();
  // The right edge is corrected before the left, and the bottom before the top, so a window larger
  // than the work area keeps its top left corner visible. With a work area of 0 to 1920 at 96 DPI,
  // X 1800 and Width 400 give 1500; Width 2000 first gives -100 and then 20.
  if (right < X + Width) X = right - Width - S(20);
  if (X < wa.left()) X = wa.left() + S(20);
  if (bottom < Y + Height) Y = bottom - Height - S(30);
  if (Y < wa.top()) Y = wa.top() + S(20);
}

// Works on the real position and the size with frame, so it is meant to be called again when the
// window is shown.
void KeepFormOnScreen(QWidget *Form) {
  if (!Form) return;
  // A place chosen before the window had its frame is applied again now
  // that the frame is known.
  const QVariant placed = Form->property(kPlacedAt);
  if (placed.isValid() && Form->isVisible()) {
    // An invalid QVariant removes the property: the stored place is used once and does not
    // override a later move.
    Form->setProperty(kPlacedAt, QVariant());
    Form->move(placed.toPoint());
  }
  const QSize s = outerSize(Form);
  int x = Form->x(), y = Form->y();
  FitIntoWorkArea(x, y, s.width(), s.height());
  Form->move(x, y);
}

// APos (-1, -1) centres on the main form and (-1, 0) on the form's monitor. In other positions a
// negative coordinate stands for the form's present one. Above makes y the lower edge instead of
// the upper one.
void PlaceForm(QWidget *Form, QPoint APos, bool Above) {
  if (!Form) return;
  // A form that was never given a size takes that of its contents first; otherwise the centring
  // would use a default size.
  if (!Form->testAttribute(Qt::WA_Resized) && !Form->isVisible()) Form->adjustSize();
  const QSize s = outerSize(Form);
  if (APos.x() == -1 && (APos.y() == 0 || APos.y() == -1)) {
    QRect area;
    QWidget *main = APos.y() == -1 ? MainForm() : nullptr;
    // A main form that is missing, hidden or the form itself cannot be centred on; the monitor's
    // work area is used then.
    if (main && main != Form && main->isVisible()) {
      area = main->frameGeometry();
    } else if (QScreen *scr = FormMonitor(Form)) {
      area = scr->availableGeometry();
    }
    if (area.isValid()) {
      // Half of the spare width goes to each side: an area at 200, 1000 wide, and a form 400 wide
      // give 200 + 300 = 500. A form larger than the area gets a negative share, which
      // FitIntoWorkArea then corrects.
      int x = area.x() + (area.width() - s.width()) / 2;
      int y = area.y() + (area.height() - s.height()) / 2;
      FitIntoWorkArea(x, y, s.width(), s.height());
      placeAt(Form, x, y);
    }
    return;
  }
  int x = APos.x() < 0 ? Form->x() : APos.x();
  int y = APos.y() < 0 ? Form->y() : APos.y();
  if (Above) y -= s.height();
  FitIntoWorkArea(x, y, s.width(), s.height());
  placeAt(Form, x, y);
}

QPoint CursorPos() { return QCursor::pos(); }
QPoint CursorPosOffset(QPoint Offset) { return QCursor::pos() + Offset; }

namespace {
// A child's position is relative to its parent and has to be mapped to the screen; a window's own
// position is in screen coordinates already.
QPoint anchor(const QWidget *c, QPoint corner) {
  if (!c) return corner;
  const QWidget *parent = c->isWindow() ? nullptr : c->parentWidget();
  return parent ? parent->mapToGlobal(corner) : corner;
}
}  // namespace

QPoint TopLeftPos(const QWidget *Control) { return anchor(Control, Control->pos()); }
QPoint TopLeftPosOffset(const QWidget *Control, QPoint Offset) {
  return TopLeftPos(Control) + Offset;
}
QPoint TopRightPos(const QWidget *Control) {
  // Adding the width gives the first column past the control: x 10 and width 80 give 90, where
  // QRect::right() would give 89. The bottom corners count the same way, so a window placed there
  // touches the control without covering it.
  return anchor(Control, QPoint(Control->x() + Control->width(), Control->y()));
}
QPoint TopRightPosOffset(const QWidget *Control, QPoint Offset) {
  return TopRightPos(Control) + Offset;
}
QPoint TopRightPosXY(const QWidget *Control, int DX, int DY) {
  return TopRightPos(Control) + QPoint(DX, DY);
}
QPoint BottomLeftPos(const QWidget *Control) {
  return anchor(Control, QPoint(Control->x(), Control->y() + Control->height()));
}
QPoint BottomLeftPosOffset(const QWidget *Control, QPoint Offset) {
  return BottomLeftPos(Control) + Offset;
}
QPoint BottomLeftPosXY(const QWidget *Control, int DX, int DY) {
  return BottomLeftPos(Control) + QPoint(DX, DY);
}
QPoint BottomRightPos(const QWidget *Control) {
  return anchor(Control, QPoint(Control->x() + Control->width(), Control->y() + Control->height()));
}
QPoint BottomRightPosOffset(const QWidget *Control, QPoint Offset) {
  return BottomRightPos(Control) + Offset;
}

// --- Resolution

int MonitorPixelsPerInch(const QScreen *Monitor) {
  // Without a monitor 96 is assumed, which makes the scaling functions below return their value
  // unchanged.
  return Monitor ? qRound(Monitor->logicalDotsPerInch()) : 96;
}

int FormPixelsPerInch(const QWidget *Form) {
  const QWidget *w = topLevel(Form);
  QScreen *s = w ? w->screen() : QGuiApplication::primaryScreen();
  return MonitorPixelsPerInch(s);
}

int ScaleToFormDpi(int Value, const QWidget *Form) {
  return MulDiv(Value, FormPixelsPerInch(Form), 96);
}
int ScaleToMonitorDpi(int Value, const QScreen *Monitor) {
  return MulDiv(Value, MonitorPixelsPerInch(Monitor), 96);
}
// For values laid out at a resolution other than 96; a BaseDpi of 0 yields the -1 of MulDiv.
int ScaleToFormDpiFrom(int Value, int BaseDpi, const QWidget *Form) {
  return MulDiv(Value, FormPixelsPerInch(Form), BaseDpi);
}
QPoint ScalePointToFormDpi(QPoint P, const QWidget *Form) {
  return QPoint(ScaleToFormDpi(P.x(), Form), ScaleToFormDpi(P.y(), Form));
}
QPoint ScaleXYToFormDpi(int X, int Y, const QWidget *Form) {
  return ScalePointToFormDpi(QPoint(X, Y), Form);
}

namespace {
// Glyphs are scaled from 120 percent upwards: 96 to 120 DPI gives 125 and passes, 96 to 110 gives
// 115 and does not. A change to a lower resolution falls short of the limit as well.
bool glyphScaleWanted(int OldDpi, int NewDpi) {
  return OldDpi > 0 && MulDiv(100, NewDpi, OldDpi) >= 120;
}
}  // namespace

void ScaleButtonGlyph(QWidget *Control, int OldDpi, int NewDpi) {
  if (!glyphScaleWanted(OldDpi, NewDpi)) return;
  auto *b = qobject_cast<QAbstractButton *>(Control);
  if (!b || b->icon().isNull()) return;
  const QSize s = b->iconSize();
  b->setIconSize(QSize(MulDiv(s.width(), NewDpi, OldDpi), MulDiv(s.height(), NewDpi, OldDpi)));
}

// Covers the children at every depth but not Control itself; widgets that are not buttons or have
// no icon are passed over in ScaleButtonGlyph.
void ScaleButtonGlyphs(QWidget *Control, int OldDpi, int NewDpi) {
  if (!Control || !glyphScaleWanted(OldDpi, NewDpi)) return;
  for (QWidget *w : Control->findChildren<QWidget *>()) ScaleButtonGlyph(w, OldDpi, NewDpi);
}

namespace {
const char *const kItemHeight = "cvItemHeight";
}

void SetComboItemHeight(QWidget *Combo, int Height) {
  auto *c = qobject_cast<QComboBox *>(Combo);
  if (!c) return;
  // The height is noted as a property because it cannot be read back from the style sheet;
  // ComboItemHeight and the rescaling depend on it.
  c->setProperty(kItemHeight, Height);
  c->view()->setStyleSheet(
      QStringLiteral("QAbstractItemView::item { min-height: %1px; max-height: %1px; }")
          .arg(Height));
}

// 0 stands for a height that was not set through SetComboItemHeight.
int ComboItemHeight(const QWidget *Combo) {
  const QVariant v = Combo ? Combo->property(kItemHeight) : QVariant();
  return v.isValid() ? v.toInt() : 0;
}

void ScaleComboItemHeights(QWidget *Control, int OldDpi, int NewDpi) {
  if (!Control || OldDpi == NewDpi || OldDpi <= 0) return;
  for (QComboBox *c : Control->findChildren<QComboBox *>()) {
    // Combos without a noted height are left alone. The division drops the fraction: 17 at 96 DPI
    // becomes 21 at 120, not 21.25, and a later change starts from that 21.
    const int h = ComboItemHeight(c);
    if (h > 0) SetComboItemHeight(c, h * NewDpi / OldDpi);
  }
}

// --- Text measuring

namespace {
// Lines end with CR LF; a bare LF, as texts on this system write it, ends a
// line as well.
QStringList textLines(const QString &Text) {
  // Empty parts are kept, so an empty text counts as one line and a line end at the close of the
  // text adds an empty last line: "a", LF, "b", LF makes three.
  static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
  return Text.split(lineEnd);
}
}  // namespace

int MaxLineWidth(const QString &Text, const QFontMetrics &Canvas) {
  int w = 0;
  for (const QString &line : textLines(Text)) w = std::max(w, Canvas.horizontalAdvance(line));
  return w;
}

int MaxLineWidthForFont(const QString &Text, const QFont &Font) {
  return MaxLineWidth(Text, QFontMetrics(Font));
}

int TextWidthForFont(const QString &Text, const QFont &Font) {
  return QFontMetrics(Font).horizontalAdvance(Text);
}

int MaxStringsWidth(const QStringList &List, const QFont &Font) {
  const QFontMetrics fm(Font);
  int w = 0;
  for (const QString &s : List) w = std::max(w, fm.horizontalAdvance(s));
  return w;
}

int TextLineCount(const QString &Text) { return int(textLines(Text).size()); }

// x is the width of the widest line, y the number of lines times the height of the rectangle
// around an X; extra spacing between lines is not added.
QPoint TextExtentForFont(const QString &Text, const QFont &Font) {
  const QFontMetrics fm(Font);
  return QPoint(MaxLineWidth(Text, fm),
                TextLineCount(Text) * fm.boundingRect(QStringLiteral("X")).height());
}

// Keeps at least the first three characters, so the result can be wider than Width. With every
// character 10 wide and Width 70, "Document" (80) loses its end until "Docu..." measures exactly
// 70.
QString FitTextToWidth(const QString &Text, const QFontMetrics &Canvas, int Width) {
  if (Text.length() <= 3) return Text;
  const QString dots = QStringLiteral("...");
  const QString shortest = Text.left(3) + dots;
  if (Canvas.horizontalAdvance(shortest) >= Width) return shortest;
  if (Canvas.horizontalAdvance(Text) <= Width) return Text;
  QString s = Text;
  while (s.length() > 3 && Canvas.horizontalAdvance(s + dots) > Width) s.chop(1);
  return s + dots;
}

namespace {
// Removes the first folder of Dir ("a/b/" -> ".../b/"), keeping a leading "/".
void cutFirstDirectory(QString &S) {
  // The root folder alone has nothing left to cut: the name stands alone.
  if (S.size() <= 1) {
    S.clear();
    return;
  }
  const bool root = S.startsWith(QLatin1Char('/'));
  if (root) S.remove(0, 1);
  // A marker left by an earlier round is taken off first, or it would count as the folder to cut:
  // ".../b/c/" becomes ".../c/".
  if (S.startsWith(QLatin1String(".../"))) S.remove(0, 4);
  const int p = int(S.indexOf(QLatin1Char('/')));
  if (p >= 0) {
    S.remove(0, p + 1);
    S = QStringLiteral(".../") + S;
  } else {
    // No folder is left, so nothing stands before the name.
    S.clear();
  }
  if (root) S = QLatin1Char('/') + S;
}
}  // namespace

// Shortens the folder part step by step until the name fits: "/home/docs/x.txt",
// "/.../docs/x.txt", "/.../x.txt", ".../x.txt", "x.txt". The file name itself is not cut, so the
// result can still exceed MaxLen.
QString MinimizeName(const QString &FileName, const QFontMetrics &Canvas, int MaxLen) {
  QString result = FileName;
  // Without a slash this is -1: dir stays empty, mid(0) takes the whole name and the loop does not
  // run.
  const int slash = int(result.lastIndexOf(QLatin1Char('/')));
  QString dir = slash >= 0 ? result.left(slash + 1) : QString();
  const QString name = result.mid(slash + 1);
  while (!dir.isEmpty() && Canvas.horizontalAdvance(result) > MaxLen) {
    if (dir == QLatin1String("/.../"))
      dir = QStringLiteral(".../");
    else if (dir == QLatin1String(".../"))
      dir.clear();
    else
      cutFirstDirectory(dir);
    result = dir + name;
  }
  return result;
}

// --- Forms and controls

int GetFilterIndex(const QString &Filter, const QString &Text) {
  // The filter is a list of caption and pattern pairs, and the index returned starts at 1. In
  // "Text|*.txt|All|*.*" the text ".TXT" gives 1, and a text found in no pattern gives the last
  // pair, 2. An empty filter has no pair and gives 0.
  const QStringList parts = Filter.split(QLatin1Char('|'));
  const int pairs = int(parts.size()) / 2;
  for (int i = 0; i < pairs; ++i)
    if (parts.at(2 * i + 1).contains(Text, Qt::CaseInsensitive)) return i + 1;
  return pairs;
}

// Lets labels and read-only edits be reached with Tab, or takes them out of the Tab order again.
// Read-only edits still take the focus by a click, so their text can be selected. The read-only
// state is read at the time of the call, so it has to be set before; editable fields and other
// controls keep their policy.
void SetTextTabStops(QWidget *Control, bool TabStop) {
  if (!Control) return;
  for (QWidget *w : Control->findChildren<QWidget *>()) {
    bool readOnlyEdit = false;
    if (auto *e = qobject_cast<QLineEdit *>(w))
      readOnlyEdit = e->isReadOnly();
    else if (auto *t = qobject_cast<QTextEdit *>(w))
      readOnlyEdit = t->isReadOnly();
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
      readOnlyEdit = p->isReadOnly();
    if (qobject_cast<QLabel *>(w))
      w->setFocusPolicy(TabStop ? Qt::StrongFocus : Qt::NoFocus);
    else if (readOnlyEdit)
      w->setFocusPolicy(TabStop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

// Makes the form end Margin pixels past the control's lower right corner: a control at (10, 10) of
// 200 by 50 with Margin 8 gives 218 by 68. mapTo needs Form to be an ancestor of Control, at
// whatever depth.
void AdjustClientSize(QWidget *Form, const QWidget *Control, int Margin) {
  if (!Form || !Control) return;
  const QPoint p = Control->mapTo(Form, QPoint(0, 0));
  Form->resize(p.x() + Control->width() + Margin, p.y() + Control->height() + Margin);
}

void AdjustClientWidth(QWidget *Form, const QWidget *Control, int Margin) {
  if (!Form || !Control) return;
  const QPoint p = Control->mapTo(Form, QPoint(0, 0));
  Form->resize(p.x() + Control->width() + Margin, Form->height());
}

namespace {
// iconvName is what the converter is opened with; systemName is for display and is taken apart by
// GetCodePageList.
struct KnownCodePage {
  quint32 cp;
  const char *iconvName;
  const char *systemName;  // as the system describes it: number, blanks, (description)
};
// The order is free, since lookups go through the whole table and the list for the user is sorted.
// Each systemName needs a blank after the number: GetCodePageList drops everything up to it.
const KnownCodePage kCodePages[] = {
    {437, "CP437", "437   (OEM - United States)"},
    {850, "CP850", "850   (OEM - Multilingual Latin I)"},
    {852, "CP852", "852   (OEM - Latin II)"},
    {855, "CP855", "855   (OEM - Cyrillic)"},
    {857, "CP857", "857   (OEM - Turkish)"},
    {860, "CP860", "860   (OEM - Portuguese)"},
    {861, "CP861", "861   (OEM - Icelandic)"},
    {862, "CP862", "862   (OEM - Hebrew)"},
    {863, "CP863", "863   (OEM - Canadian French)"},
    {865, "CP865", "865   (OEM - Nordic)"},
    {866, "CP866", "866   (OEM - Russian)"},
    {869, "CP869", "869   (OEM - Modern Greek)"},
    {874, "CP874", "874   (ANSI/OEM - Thai)"},
    {932, "CP932", "932   (ANSI/OEM - Japanese Shift-JIS)"},
    {936, "CP936", "936   (ANSI/OEM - Simplified Chinese GBK)"},
    {949, "CP949", "949   (ANSI/OEM - Korean)"},
    {950, "CP950", "950   (ANSI/OEM - Traditional Chinese Big5)"},
    {1250, "CP1250", "1250  (ANSI - Central Europe)"},
    {1251, "CP1251", "1251  (ANSI - Cyrillic)"},
    {1252, "CP1252", "1252  (ANSI - Latin I)"},
    {1253, "CP1253", "1253  (ANSI - Greek)"},
    {1254, "CP1254", "1254  (ANSI - Turkish)"},
    {1255, "CP1255", "1255  (ANSI - Hebrew)"},
    {1256, "CP1256", "1256  (ANSI - Arabic)"},
    {1257, "CP1257", "1257  (ANSI - Baltic)"},
    {1258, "CP1258", "1258  (ANSI/OEM - Viet Nam)"},
    {20127, "ASCII", "20127 (US-ASCII)"},
    {20866, "KOI8-R", "20866 (Russian - KOI8)"},
    {21866, "KOI8-U", "21866 (Ukrainian - KOI8-U)"},
    {28591, "ISO-8859-1", "28591 (ISO 8859-1 Latin I)"},
    {28592, "ISO-8859-2", "28592 (ISO 8859-2 Central Europe)"},
    {28595, "ISO-8859-5", "28595 (ISO 8859-5 Cyrillic)"},
    {28597, "ISO-8859-7", "28597 (ISO 8859-7 Greek)"},
    {28605, "ISO-8859-15", "28605 (ISO 8859-15 Latin 9)"},
    {65001, "UTF-8", "65001 (UTF-8)"},
};

// Opening a converter is the test itself; the descriptor has to be closed again or each probe
// would leak one.
bool iconvKnows(const char *name) {
  iconv_t cd = iconv_open("UTF-8", name);
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  return true;
}
}  // namespace

// Builds the list in items and hands it over only at the end, so List keeps its contents when
// false is returned.
bool GetCodePageList(QList<TCodePageItem> &List, const QString &AutoText) {
  QList<TCodePageItem> items;
  // The leading blank sorts before letters and digits, which keeps this entry at the top; its code
  // page is 0.
  if (!AutoText.isEmpty()) items.append({QLatin1Char(' ') + AutoText, 0});
  bool any = false;
  for (const KnownCodePage &k : kCodePages) {
    if (!iconvKnows(k.iconvName)) continue;  // not a valid code page here
    any = true;
    QString name = QString::fromLatin1(k.systemName);
    const int blank = int(name.indexOf(QLatin1Char(' ')));
    // Turns "1252  (ANSI - Latin I)" into "ANSI - Latin I": the number goes, then the blanks, then
    // the outer brackets. The number returns at the end, as "ANSI - Latin I - (1252)".
    name = blank >= 0 ? name.mid(blank + 1) : QString();
    name = name.trimmed();
    while (name.endsWith(QLatin1Char(')'))) name.chop(1);
    while (name.startsWith(QLatin1Char('('))) name.remove(0, 1);
    items.append({QStringLiteral("%1 - (%2)").arg(name).arg(k.cp), k.cp});
  }
  if (!any) return false;
  std::stable_sort(items.begin(), items.end(), [](const TCodePageItem &a, const TCodePageItem &b) {
    return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
  });
  List = items;
  return true;
}

namespace {
// Null for a code page outside the table; both callers test for it.
const KnownCodePage *findCodePage(quint32 CodePage) {
  for (const KnownCodePage &k : kCodePages)
    if (k.cp == CodePage) return &k;
  return nullptr;
}
}  // namespace

QString CodePageName(quint32 CodePage) {
  const KnownCodePage *k = findCodePage(CodePage);
  return k ? QString::fromLatin1(k->systemName) : QString();
}

// Text is emptied first, so it stays empty whenever false is returned. Three code pages have their
// own conversion; the others go through iconv to UTF-8 and from there to QString.
bool CodePageToUnicode(quint32 CodePage, const QByteArray &Bytes, QString &Text) {
  Text.clear();
  if (CodePage == 1252) {
    Text = AnsiToString(Bytes);
    return true;
  }
  if (CodePage == 437) {
    Text = OemToString(Bytes);
    return true;
  }
  if (CodePage == 65001) {
    // Checked beforehand, because fromUtf8 would replace invalid bytes silently instead of
    // reporting them.
    if (!IsValidUtf8(Bytes)) return false;
    Text = QString::fromUtf8(Bytes);
    return true;
  }
  const KnownCodePage *k = findCodePage(CodePage);
  if (!k) return false;
  iconv_t cd = iconv_open("UTF-8", k->iconvName);
  if (cd == iconv_t(-1)) return false;
  // iconv takes a pointer to non-const bytes, so it works on a copy and the caller's array is left
  // alone.
  QByteArray in = Bytes;
  QByteArray out;
  char *src = in.data();
  size_t srcLeft = size_t(in.size());
  char buf[16384];
  bool ok = true;
  while (srcLeft > 0) {
    char *dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Stored before the result is examined: a full buffer is reported as an error (E2BIG) too, yet
    // what it holds is valid. The loop then goes on from where src stopped.
    out.append(buf, qsizetype(sizeof buf - dstLeft));
    if (r == size_t(-1) && errno != E2BIG) {
      // An invalid or a cut-off sequence: not text of this code page.
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return false;
  Text = QString::fromUtf8(out);
  return true;
}

// --- End of session

bool EnableShutdownPrivilege() { return SetPrivilege(QStringLiteral("SeShutdownPrivilege"), true); }

namespace {
// An empty prompt counts as consent, so callers can skip the question.
bool promptAccepted(const QString &Prompt) {
  if (Prompt.isEmpty()) return true;
  return QMessageBox::question(QApplication::activeWindow(), QString(), Prompt,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
}  // namespace

// Asks, obtains the privilege and then acts; a refusal at any step returns false. Reboot takes
// precedence over power off when both flags are set, and without either the session is logged off.
// RunPowerAction reports success as 0.
bool ExitFromWindows(const QString &Prompt, uint32_t Flags, uint32_t /*Reason*/) {
  if (!promptAccepted(Prompt)) return false;
  if (!EnableShutdownPrivilege()) return false;
  TPowerAction action = TPowerAction::LogOff;
  if (Flags & EWX_REBOOT)
    action = TPowerAction::Reboot;
  else if (Flags & (EWX_SHUTDOWN | EWX_POWEROFF))
    action = TPowerAction::PowerOff;
  return RunPowerAction(action, (Flags & (EWX_FORCE | EWX_FORCEIFHUNG)) != 0) == 0;
}

bool InitiateShutdown(const QString &Prompt, bool Restart, uint32_t /*Reason*/) {
  if (!promptAccepted(Prompt)) return false;
  if (!EnableShutdownPrivilege()) return false;
  // Applications are forced closed, as the shutdown call was told.
  return RunPowerAction(Restart ? TPowerAction::Reboot : TPowerAction::PowerOff, true) == 0;
}

bool CanStandby() {
  PowerCapabilities caps;
  // When the capabilities cannot be read, standby is assumed to be possible, and SuspendComputer
  // will try it.
  if (!GetPowerCapabilities(caps)) return true;
  return caps.SystemS1 || caps.SystemS3;
}

namespace {
// Switches the monitors off (X11 DPMS); under CORVANE_POWER_LOG the command
// is only recorded, as the power actions are.
void monitorsOff() {
  const QStringList cmd{QStringLiteral("xset"), QStringLiteral("dpms"), QStringLiteral("force"),
                        QStringLiteral("off")};
  const QString log = ActionRecordFile("CORVANE_POWER_LOG");
  if (!log.isEmpty()) {
    AppendActionRecord(log, cmd.join(QLatin1Char(' ')).toUtf8());
    return;
  }
  // Started detached, so the program neither waits for the command nor learns its result.
  QProcess::startDetached(cmd.first(), cmd.mid(1));
}
}  // namespace

// Hibernation is requested without asking CanStandby; where standby is not available, the monitors
// are switched off instead. True means that the privilege was granted and a request made, not that
// it succeeded.
bool SuspendComputer(bool Hibernate) {
  if (!EnableShutdownPrivilege()) return false;
  if (Hibernate || CanStandby())
    SuspendSystem(Hibernate, false, false);
  else
    monitorsOff();
  return true;
}

// --- Owner-drawn menus

namespace {

// Holds the draw and measure handlers of one menu item.
class ItemDrawHandlers : public QObject {
 public:
  // The action is the parent, so the handlers are deleted with it; the object name is what
  // handlersOf searches for.
  ItemDrawHandlers(QAction *a, TMenuDrawItemEvent d, TMenuMeasureItemEvent m)
      : QObject(a), draw(std::move(d)), measure(std::move(m)) {
    setObjectName(QStringLiteral("cvItemDrawHandlers"));
  }
  TMenuDrawItemEvent draw;
  TMenuMeasureItemEvent measure;
};

ItemDrawHandlers *handlersOf(QAction *a) {
  return a ? a->findChild<ItemDrawHandlers *>(QStringLiteral("cvItemDrawHandlers"),
                                              Qt::FindDirectChildrenOnly)
           : nullptr;
}

// The style option does not carry the action, so it is looked up by the centre of the item's
// rectangle. Null for a widget that is not a menu.
QAction *actionOfOption(const QWidget *w, const QStyleOption *opt) {
  auto *menu = qobject_cast<const QMenu *>(w);
  return menu ? menu->actionAt(opt->rect.center()) : nullptr;
}

// Draws and measures menu items through their handlers.
class OwnerDrawMenuStyle : public QProxyStyle {
 public:
  OwnerDrawMenuStyle() : QProxyStyle(nullptr) {}

  void drawControl(ControlElement element, const QStyleOption *opt, QPainter *p,
                   const QWidget *w) const override {
    if (element == CE_MenuItem) {
      // A draw handler replaces the standard drawing of the item completely; items without one
      // fall through to the base style.
      if (ItemDrawHandlers *h = handlersOf(actionOfOption(w, opt)); h && h->draw) {
        h->draw(actionOfOption(w, opt), p, *static_cast<const QStyleOptionMenuItem *>(opt));
        return;
      }
    }
    QProxyStyle::drawControl(element, opt, p, w);
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption *opt, const QSize &size,
                         const QWidget *w) const override {
    // The standard size is computed first and handed to the handler as its starting value, so a
    // handler can change just one of the two dimensions.
    QSize s = QProxyStyle::sizeFromContents(type, opt, size, w);
    if (type == CT_MenuItem) {
      auto *menu = qobject_cast<const QMenu *>(w);
      auto *mi = static_cast<const QStyleOptionMenuItem *>(opt);
      if (menu) {
        // The option names the item only by its text: find the action.
        for (QAction *a : menu->actions()) {
          ItemDrawHandlers *h = handlersOf(a);
          if (!h || !h->measure) continue;
          const bool sameSep =
              a->isSeparator() && mi->menuItemType == QStyleOptionMenuItem::Separator;
          // The option's text may carry the shortcut after a tab, so the action's text is compared
          // as its beginning. Separators are matched by their kind alone, so the first one with a
          // measure handler serves for all of them.
          if (sameSep || (!a->isSeparator() && mi->text.startsWith(a->text()))) {
            int width = s.width(), height = s.height();
            h->measure(a, width, height);
            return QSize(width, height);
          }
        }
      }
    }
    return s;
  }
};

}  // namespace

void SetActionDrawEvents(QAction *Item, TMenuDrawItemEvent OnDrawItem,
                         TMenuMeasureItemEvent OnMeasureItem) {
  if (!Item) return;
  // Earlier handlers go first, which leaves at most one such child on an action. Two empty
  // handlers therefore just remove what was set.
  delete handlersOf(Item);
  if (OnDrawItem || OnMeasureItem)
    new ItemDrawHandlers(Item, std::move(OnDrawItem), std::move(OnMeasureItem));
}

void SetMenuItemDrawEvents(QMenu *Menu, TMenuDrawItemEvent OnDrawItem,
                           TMenuMeasureItemEvent OnMeasureItem) {
  if (!Menu) return;
  for (QAction *a : Menu->actions()) {
    // The handlers are copied here, not moved, because every item and every submenu needs its own.
    SetActionDrawEvents(a, OnDrawItem, OnMeasureItem);
    if (QMenu *sub = a->menu()) SetMenuItemDrawEvents(sub, OnDrawItem, OnMeasureItem);
  }
}

void SetOwnerDrawMenu(QMenu *Menu, TMenuDrawItemEvent OnDrawItem,
                      TMenuMeasureItemEvent OnMeasureItem) {
  if (!Menu) return;
  auto *style = new OwnerDrawMenuStyle();
  // setStyle does not take ownership, so the menu is made the parent and deletes the style with
  // itself.
  style->setParent(Menu);
  Menu->setStyle(style);
  // Submenus that are children of Menu share this one style; a submenu owned elsewhere is not
  // reached here.
  for (QMenu *sub : Menu->findChildren<QMenu *>()) sub->setStyle(style);
  // Covers the items present now; one added later needs its own call of SetActionDrawEvents.
  SetMenuItemDrawEvents(Menu, std::move(OnDrawItem), std::move(OnMeasureItem));
}
