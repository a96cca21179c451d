/*
 * Moves the task editor's window place, size, state and panel shares between the settings section
 * "MainWindow" and a TFormProps, and turns the shares into pixels. Reading replaces an unusable
 * state or size at once. The panel shares are kept as read and tested only when RightPanelWidth or
 * SelectionPanelHeight is given the real client size, because the same share may fit one window
 * and not another.
 */
#include "EditorLayout.h"

#include "IniFileUtils.h"
#include "WinUtils.h"

namespace {

const QString Section = QStringLiteral("MainWindow");
const QChar PerMilleSign(0x2030);

}  // namespace

qint32 ParsePerMille(const QString &Text) {
  // What follows the sign is ignored, and a number without the sign counts as not stored: "300"
  // gives 0.
  const qsizetype sign = Text.indexOf(PerMilleSign);
  if (sign < 0) return 0;
  bool ok = false;
  const qint32 value = Text.left(sign).trimmed().toInt(&ok);
  return ok ? value : 0;
}

QString PerMilleText(qint32 Value) { return QString::number(Value) + PerMilleSign; }

void ReadFormProps(const TMemIniFile &Ini, int DefWidth, int DefHeight, int CurrentWidth,
                   int CurrentHeight, int CurrentDpi, TFormProps &Props) {
  const qint32 state = Ini.ReadInteger(Section, QStringLiteral("WindowState"), 0);
  // A number outside the enum, such as 7, becomes swsNormal, so the cast yields only known states.
  Props.ws = state == swsMinimized || state == swsMaximized ? TStoredWindowState(state) : swsNormal;
  TFormPos &pos = Props.FormPos;
  pos.xprim = Ini.ReadInteger(Section, QStringLiteral("Left"), 50);
  if (Ini.ValueExists(Section, QStringLiteral("MultLeft")))
    pos.xmult = Ini.ReadInteger(Section, QStringLiteral("MultLeft"), pos.xprim);
  else
    pos.xmult = Ini.ReadInteger(Section, QStringLiteral("DualMonPos"), 50);
  pos.yprim = Ini.ReadInteger(Section, QStringLiteral("Top"), 50);
  pos.ymult = Ini.ReadInteger(Section, QStringLiteral("MultTop"), pos.yprim);
  pos.w = Ini.ReadInteger(Section, QStringLiteral("Width"), CurrentWidth);
  pos.h = Ini.ReadInteger(Section, QStringLiteral("Height"), CurrentHeight);
  // The width has a tolerance: with a DefWidth of 800, 720 is kept and 719 becomes 800. The height
  // has none.
  if (pos.w < MulDiv(DefWidth, 90, 100)) pos.w = DefWidth;
  if (pos.h < DefHeight) pos.h = DefHeight;
  pos.dpi = Ini.ReadInteger(Section, QStringLiteral("PixelsPerInch"), CurrentDpi);
  // A file without the editor's place (a first start) keeps the default
  // layout the editor made for its screen.
  Props.UseDefault = !Ini.ValueExists(Section, QStringLiteral("Width")) &&
                     !Ini.ValueExists(Section, QStringLiteral("Height"));
  Props.CWidth = ParsePerMille(Ini.ReadString(Section, QStringLiteral("AutoWidth"), QString()));
  Props.SHeight =
      ParsePerMille(Ini.ReadString(Section, QStringLiteral("SelectionsHeight"), QString()));
}

void WriteFormProps(TMemIniFile &Ini, const TFormProps &Props, int Dpi) {
  const TFormPos &pos = Props.FormPos;
  Ini.WriteInteger(Section, QStringLiteral("WindowState"), Props.ws);
  Ini.WriteInteger(Section, QStringLiteral("PixelsPerInch"), Dpi);
  Ini.WriteInteger(Section, QStringLiteral("Left"), pos.xprim);
  // ReadFormProps looks at this key only while MultLeft is missing, and the next line writes
  // MultLeft.
  Ini.DeleteKey(Section, QStringLiteral("DualMonPos"));
  Ini.WriteInteger(Section, QStringLiteral("MultLeft"), pos.xmult);
  Ini.WriteInteger(Section, QStringLiteral("Top"), pos.yprim);
  Ini.WriteInteger(Section, QStringLiteral("MultTop"), pos.ymult);
  Ini.WriteInteger(Section, QStringLiteral("Width"), pos.w - pos.wdiff);
  Ini.WriteInteger(Section, QStringLiteral("Height"), pos.h);
  Ini.WriteString(Section, QStringLiteral("AutoWidth"), PerMilleText(Props.CWidth));
  Ini.WriteString(Section, QStringLiteral("SelectionsHeight"), PerMilleText(Props.SHeight));
}

int RightPanelWidth(qint32 CWidth, int W, qint32 Pcw) {
  int a = MulDiv(CWidth, W, 1000);
  const int rest = W - a;
  // With W = 1000 a share of 300 gives 300 of a rest of 700, within 140 to 560, and stays. A share
  // of 100 gives 100, below 900 / 5 = 180, so Pcw decides.
  if (a < rest / 5 || a > MulDiv(rest, 4, 5)) a = MulDiv(Pcw, W, 1000);
  return a;
}

int SelectionPanelHeight(qint32 SHeight, int H, qint32 Psh) {
  const int b = MulDiv(SHeight, H, 1000);
  // With H = 800 heights from 200 to 600 pass. An unstored share of 0 gives 0 and so ends at Psh.
  if (b < H / 4 || b > MulDiv(H, 3, 4)) return MulDiv(Psh, H, 1000);
  return b;
}
