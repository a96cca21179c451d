/*
 * Converts between packed colours and Qt colours, and switches the application between the look it
 * started with and a dark one. A single record, filled on first use, holds the start style and
 * palette and the names of the light, dark and active looks. SelectDarkStyle changes the active
 * name, and IsStyled compares it with the start name to tell the colour getters whether to use the
 * palette or the caller's default. SetDarkStyle has to run before a switch to dark, because until
 * then the dark name equals the start name and the switch does nothing. The desktop's wish is read
 * from the environment, the settings portal and the KDE and GTK files, in that order.
 */
#include "StyleUtils.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

namespace {

// start is the name used in comparisons and shown to callers; startQStyle is the name handed to
// QStyleFactory. They differ only when the running style has no name: start is then "Default" and
// startQStyle stays empty.
struct StyleState {
  bool init = false;
  QString start, light, dark, active;
  QString startQStyle;
  QPalette startPalette;
};

// Captures the start look on the first call made while the application object exists; an earlier
// call gets empty names and leaves the capture to a later one. Whatever style and palette are set
// at that moment become the light look, so this has to happen before other code changes them.
StyleState &state() {
  static StyleState s;
  if (!s.init && qApp) {
    s.init = true;
    s.startQStyle = QApplication::style() ? QApplication::style()->name() : QString();
    s.start = s.startQStyle.isEmpty() ? QStringLiteral("Default") : s.startQStyle;
    s.light = s.dark = s.active = s.start;
    s.startPalette = QApplication::palette();
  }
  return s;
}

// Maps the low byte of a system colour to a palette role and sets group, which is Active unless
// the colour stands for an inactive or disabled state. Index 13 gives the active Highlight, 3 the
// inactive Highlight and 17 the disabled Text; an index not listed ends as Button.
QPalette::ColorRole roleOfSysColor(int index, QPalette::ColorGroup &group) {
  group = QPalette::Active;
  switch (index) {
    case 1:
    case 12: return QPalette::Dark;
    case 2:
    case 13: return QPalette::Highlight;
    case 3: group = QPalette::Inactive; return QPalette::Highlight;
    case 4:
    case 5: return QPalette::Base;
    case 6:
    case 21: return QPalette::Shadow;
    case 7:
    case 8: return QPalette::Text;
    case 9:
    case 14: return QPalette::HighlightedText;
    case 10:
    case 11:
    case 16: return QPalette::Mid;
    case 17: group = QPalette::Disabled; return QPalette::Text;
    case 18: return QPalette::ButtonText;
    case 19: group = QPalette::Inactive; return QPalette::HighlightedText;
    case 20: return QPalette::Light;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Button;  // 0 scroll bar, 15 button face
  }
}

QColor sysColor(TColor c, const QPalette &pal) {
  QPalette::ColorGroup g;
  // Must run before the palette is asked, since this call also fills g.
  const QPalette::ColorRole r = roleOfSysColor(int(c & 0xFF), g);
  return pal.color(g, r);
}

}  // namespace

// From 0x1000000 up, only the low byte counts, as an index: 0xFF000005 is index 5, the palette's
// Base. Below that the bytes are red, green and blue from the low end, so 0x0000FF is pure red.
QColor TColorToQColor(TColor c) {
  if (c >= 0x1000000u) return sysColor(c, QApplication::palette());
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Swaps the byte order and drops alpha: red 0x2a, green 0x82, blue 0xda become 0xDA822A.
TColor QColorToTColor(const QColor &c) {
  return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

TColor ColorToRGB(TColor c) { return c >= 0x1000000u ? QColorToTColor(TColorToQColor(c)) : c; }

QString StartStyleName() { return state().start; }
QString ActiveStyleName() { return state().active; }

// Only records the names. The look on screen, and the active name, stay as they are until
// SelectDarkStyle is called.
void SetDarkStyle(const QString &Name) {
  StyleState &s = state();
  s.light = s.start;
  s.dark = Name;
}

QPalette DarkPalette() {
  QPalette p;
  const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6),
      button(0x3a, 0x3a, 0x3a), highlight(0x2a, 0x82, 0xda), disabledText(0x80, 0x80, 0x80);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, QColor(0x40, 0x40, 0x40));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabledText);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
  p.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x48));
  p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
  p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x5d, 0xad, 0xf5));
  p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xf0));
  // setColor without a group writes all groups, so the disabled shades have to follow the general
  // ones above or they would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x33, 0x33, 0x33));
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
  return p;
}

bool SelectDarkStyle(bool Dark) {
  StyleState &s = state();
  if (!qApp) return false;
  const QString target = Dark ? s.dark : s.light;
  // Names are compared without case. When the target is active already, style and palette are left
  // alone, which spares all widgets a restyling.
  if (target.compare(s.active, Qt::CaseInsensitive) == 0) return true;
  if (target.compare(s.start, Qt::CaseInsensitive) == 0) {
    // QApplication takes ownership of the style it is given. The captured palette is put back as
    // well, as the dark one would otherwise stay in force.
    if (QStyle *st = QStyleFactory::create(s.startQStyle)) QApplication::setStyle(st);
    QApplication::setPalette(s.startPalette);
  } else {
    // Every other style name is the dark look: Fusion in dark colours,
    // which draws the same on every desktop.
    QStyle *st = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!st) return false;
    QApplication::setStyle(st);
    QApplication::setPalette(DarkPalette());
  }
  // Set only after the style was applied, so that after a failure the active name still matches
  // what is on screen.
  s.active = target;
  return true;
}

namespace {

// freedesktop settings portal: org.freedesktop.appearance color-scheme,
// 1 = prefer dark, 2 = prefer light, 0 = no preference (-1: not readable).
int portalColorScheme() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return -1;
  QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                  QStringLiteral("/org/freedesktop/portal/desktop"),
                                                  QStringLiteral("org.freedesktop.portal.Settings"),
                                                  QStringLiteral("Read"));
  m << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  // Blocks the caller for at most 500 ms, so a portal that doesn't answer cannot hang the program;
  // a timeout yields an error message and ends in -1.
  QDBusMessage reply = bus.call(m, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
  // The value can arrive as a variant inside another variant; the loop unwraps until a plain value
  // is left for toInt.
  QVariant v = reply.arguments().first();
  while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const int r = v.toInt(&ok);
  return ok ? r : -1;
}

}  // namespace

// The first source that gives an answer decides. GTK_THEME=Adwaita returns false even when the
// portal prefers dark, while a portal result of 0 or -1 leaves the decision to the files below.
bool IsWindowsDarkMode() {
  // An explicit GTK theme wins: "Adwaita:dark", "Breeze-Dark" and the like.
  const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
  if (!gtkTheme.isEmpty()) return gtkTheme.contains(QLatin1String("dark"), Qt::CaseInsensitive);
  const int portal = portalColorScheme();
  if (portal == 1) return true;
  if (portal == 2) return false;
  // KDE keeps its colour scheme in kdeglobals.
  const QString kdeglobals =
      QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
  if (!kdeglobals.isEmpty()) {
    QSettings kde(kdeglobals, QSettings::IniFormat);
    // QSettings reads the section [General] as its top level.
    const QString scheme = kde.value(QStringLiteral("ColorScheme")).toString();
    // A scheme name settles the matter either way: "BreezeLight" returns false without a look at
    // the GTK files. Only a missing or empty name goes on.
    if (!scheme.isEmpty()) return scheme.contains(QLatin1String("dark"), Qt::CaseInsensitive);
  }
  // GTK's settings.ini (GTK 3 and 4).
  for (const char *sub : {"gtk-4.0/settings.ini", "gtk-3.0/settings.ini"}) {
    // These files can only say yes. A GTK 4 file without a sign of dark still lets the GTK 3 file
    // be read.
    const QString f =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QLatin1String(sub));
    if (f.isEmpty()) continue;
    QSettings gtk(f, QSettings::IniFormat);
    if (gtk.value(QStringLiteral("Settings/gtk-application-prefer-dark-theme")).toString() ==
        QLatin1String("1"))
      return true;
    if (gtk.value(QStringLiteral("Settings/gtk-theme-name"))
            .toString()
            .contains(QLatin1String("dark"), Qt::CaseInsensitive))
      return true;
  }
  return false;
}

void UseWindowsAppMode() { SelectDarkStyle(IsWindowsDarkMode()); }

void ApplyProgramLook(const QString &Name, bool Dark, bool FollowDesktop) {
  // The name has to be in place first, because both branches below may switch to it.
  SetDarkStyle(Name);
  if (Dark)
    SelectDarkStyle(true);
  else if (FollowDesktop)
    UseWindowsAppMode();
}

bool IsStyled() { return state().active.compare(state().start, Qt::CaseInsensitive) != 0; }

QColor StateTextColor(bool Good) {
  if (IsStyled()) return Good ? QColor(0x6f, 0xdc, 0x8c) : QColor(0xff, 0x80, 0x80);
  return Good ? QColor(0x1a, 0x70, 0x34) : QColor(0xb8, 0x20, 0x2f);
}

// Under the start look the caller's own colour comes back untouched; the palette is consulted only
// under another look. The final return serves values outside the enumeration.
QColor GetStyledColor(TStyleColor Element, const QColor &Default) {
  if (!IsStyled()) return Default;
  const QPalette pal = QApplication::palette();
  switch (Element) {
    case TStyleColor::scBorder: return pal.color(QPalette::Mid);
    case TStyleColor::scButtonNormal:
    case TStyleColor::scButtonHot:
    case TStyleColor::scButtonPressed: return pal.color(QPalette::Button);
    case TStyleColor::scButtonDisabled: return pal.color(QPalette::Disabled, QPalette::Button);
    case TStyleColor::scComboBox:
    case TStyleColor::scEdit:
    case TStyleColor::scGrid:
    case TStyleColor::scListBox:
    case TStyleColor::scListView:
    case TStyleColor::scTreeView: return pal.color(QPalette::Base);
    case TStyleColor::scPanel:
    case TStyleColor::scWindow: return pal.color(QPalette::Window);
  }
  return Default;
}

QColor GetStyledFontColor(TStyleFont Element, const QColor &Default) {
  if (!IsStyled()) return Default;
  const QPalette pal = QApplication::palette();
  switch (Element) {
    case TStyleFont::sfButtonTextNormal: return pal.color(QPalette::ButtonText);
    case TStyleFont::sfButtonTextDisabled:
      return pal.color(QPalette::Disabled, QPalette::ButtonText);
    case TStyleFont::sfListItemTextSelected: return pal.color(QPalette::HighlightedText);
    case TStyleFont::sfEditBoxTextNormal:
    case TStyleFont::sfListItemTextNormal:
    case TStyleFont::sfTreeItemTextNormal: return pal.color(QPalette::Text);
    case TStyleFont::sfMenuItemTextNormal:
    case TStyleFont::sfPanelTextNormal:
    case TStyleFont::sfWindowTextNormal: return pal.color(QPalette::WindowText);
  }
  return Default;
}

// Unlike ColorToRGB, this leaves a system colour as a reference under the start look. Under the
// dark look 0xFF00000F is index 15, the Button role, and gives 0x3A3A3A.
TColor GetStyledSysColor(TColor Color) {
  if (Color < 0x1000000u || !IsStyled()) return Color;
  return QColorToTColor(sysColor(Color, QApplication::palette()));
}

int ColorDistance(TColor A, TColor B) {
  if (A == B) return 0;
  const bool sysA = A >= 0x1000000u, sysB = B >= 0x1000000u;
  if (sysA != sysB) return 255;
  const int dr = int(A & 0xFF) - int(B & 0xFF);
  const int dg = int((A >> 8) & 0xFF) - int((B >> 8) & 0xFF);
  const int db = int((A >> 16) & 0xFF) - int((B >> 16) & 0xFF);
  // Root mean square of the three differences; dividing by 3 keeps the result within 255. Black to
  // white is 255, black to pure red is sqrt(65025 / 3), rounded to 147.
  return int(std::lround(std::sqrt((dr * dr + dg * dg + db * db) / 3.0)));
}
