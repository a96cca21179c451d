/*
 * Checks the light and dark application style, the SVG icon lists and the loading of replacement
 * pictures from zip archives. The style tests switch the application palette and read colours
 * back, and the icon list test renders pictures under both palettes. The loader tests open
 * archives directly and then through the collection, where LoadSvgIcons puts archive entries over
 * built-in pictures if the plain icon style is set. Palette, icon style and the shared
 * ZipImageCollection() outlive a single test, so tests that change them put them back at their
 * end.
 */
#include "ImageLoader.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPalette>

TEST(StyleUtils, ColorDistance) {
  EXPECT_EQ(ColorDistance(clRed, clBlue), 208);
  EXPECT_EQ(ColorDistance(clBlack, clWhite), 255);
  // Equal values give 0 and black against white gives 255. The two clBtnFace lines pin the case of
  // a system colour: compared with a literal colour it counts as fully different, compared with
  // itself as equal.
  EXPECT_EQ(ColorDistance(0x123456, 0x123456), 0);
  EXPECT_EQ(ColorDistance(0x123456, clBtnFace), 255);
  EXPECT_EQ(ColorDistance(clBtnFace, clBtnFace), 0);
}

TEST(StyleUtils, SwitchesBetweenLightAndDark) {
  // Copied before any switch, as the last check needs the original window colour to show that
  // going back to light really restores it.
  const QPalette light = QApplication::palette();
  // Right after start-up the light style is active: nothing changes.
  EXPECT_TRUE(SelectDarkStyle(false));
  EXPECT_FALSE(IsStyled());
  // Without a style both lookups hand back what they were given: the system colour itself and the
  // caller's fallback. Magenta serves as a fallback that no palette role is likely to contain.
  EXPECT_EQ(GetStyledSysColor(clBtnFace), clBtnFace);
  EXPECT_EQ(GetStyledColor(TStyleColor::scPanel, Qt::magenta), QColor(Qt::magenta));

  // Sets only the name; the palette changes with the SelectDarkStyle call that follows.
  SetDarkStyle(QStringLiteral("Windows10 Dark"));
  EXPECT_TRUE(SelectDarkStyle(true));
  EXPECT_TRUE(IsStyled());
  EXPECT_EQ(ActiveStyleName(), QStringLiteral("Windows10 Dark"));
  // QColor lightness runs from 0 to 255, so below 80 means a clearly dark window background.
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
  EXPECT_EQ(TColorToQColor(GetStyledSysColor(clBtnFace)),
            QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(GetStyledColor(TStyleColor::scPanel, Qt::magenta),
            QApplication::palette().color(QPalette::Window));

  // Besides testing the way back, this leaves the application light for the tests that run after
  // it.
  EXPECT_TRUE(SelectDarkStyle(false));
  EXPECT_FALSE(IsStyled());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), light.color(QPalette::Window));
}

TEST(StyleUtils, DesktopDarkPreference) {
  qputenv("GTK_THEME", "Adwaita:dark");
  EXPECT_TRUE(IsWindowsDarkMode());
  qputenv("GTK_THEME", "Adwaita");
  EXPECT_FALSE(IsWindowsDarkMode());
  // The variable has to go before the kdeglobals cases, so that only the file can decide their
  // result.
  qunsetenv("GTK_THEME");
  // XDG_CONFIG_HOME must be set for this test; an empty value would make the path /kdeglobals in
  // the root directory.
  const QString cfg = qEnvironmentVariable("XDG_CONFIG_HOME");
  TestEnv::writeFile(cfg + "/kdeglobals", "[General]\nColorScheme=BreezeDark\n");
  EXPECT_TRUE(IsWindowsDarkMode());
  TestEnv::writeFile(cfg + "/kdeglobals", "[General]\nColorScheme=BreezeLight\n");
  EXPECT_FALSE(IsWindowsDarkMode());
  // Removed so that no later question about the desktop's preference is answered by this file.
  QFile::remove(cfg + "/kdeglobals");
}

TEST(SvgIconList, BuiltInPicturesFollowThePalette) {
  // An unknown name still takes up its index. The list has two entries, and the second has an
  // empty SVG and a null icon, so indexes stay in step with the names passed in.
  TSvgIconList list({QStringLiteral("ok"), QStringLiteral("no-such-icon")}, 24);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_FALSE(list.Svg(0).isEmpty());
  EXPECT_TRUE(list.Svg(1).isEmpty());
  EXPECT_TRUE(list.Icon(1).isNull());
  const QImage img = list.Pixmap(0).toImage();
  ASSERT_EQ(img.size(), QSize(24, 24));
  // One pixel that is not fully transparent is enough: the test asks whether anything was
  // rendered, not what it looks like.
  bool painted = false;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) painted |= qAlpha(img.pixel(x, y)) > 0;
  EXPECT_TRUE(painted);

  // A one-colour picture of the theme takes the palette's text colour.
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><style type=\"text/css\" "
      "id=\"current-color-scheme\">.ColorScheme-Text { color:#232629; }</style>"
      "<rect width=\"4\" height=\"4\" style=\"fill:currentColor\" "
      "class=\"ColorScheme-Text\"/></svg>";
  QPalette pal;
  pal.setColor(QPalette::WindowText, QColor(0x11, 0x22, 0x33));
  // WindowText 0x11, 0x22, 0x33 has to replace the #232629 in the style sheet, which gives
  // color:#112233.
  EXPECT_TRUE(TSvgIconList::ApplyPalette(svg, pal).contains("color:#112233"));
  // Fills the slot that stayed empty for the unknown name.
  list.SetSvg(1, svg);
  SetDarkStyle(QStringLiteral("Dark"));
  SelectDarkStyle(true);
  // The rectangle covers the whole 4x4 view box, so in an 8x8 pixmap the point (4, 4) lies well
  // inside the fill and shows the pure text colour. The same call after the switch back must give
  // another colour, so a pixmap rendered under the old palette must not be handed out again.
  const QColor dark = list.Pixmap(1, 8).toImage().pixelColor(4, 4);
  SelectDarkStyle(false);
  const QColor light = list.Pixmap(1, 8).toImage().pixelColor(4, 4);
  EXPECT_GT(dark.lightness(), 180);
  EXPECT_LT(light.lightness(), 100);
  // 24 * 144 / 96 = 36.
  list.ScaleDpi(96, 144);
  EXPECT_EQ(list.Size(), 36);
}

TEST(ImageLoader, ArchivesAreFoundByGroupWithoutRegardToCase) {
  TZipImageCollection c;
  const QString images = QStringLiteral(CV_BINARY_DIR "/bin/images");
  // A missing file yields no item, unlike the unreadable file below, which does. That is why the
  // final count is 2: "default" and "dialogs".
  EXPECT_EQ(c.AddZipImages("default", images + "/missing-plain.zip"), nullptr);
  ASSERT_NE(c.AddZipImages("default", images + "/default-plain.zip"), nullptr);
  EXPECT_NE(c.GetZipFile("DEFAULT"), nullptr);
  EXPECT_EQ(c.GetZipFile("status"), nullptr);
  // A file that is no zip archive is kept without a reader.
  const QString bad = TestEnv::makeTempDir("img") + "/dialogs-plain.zip";
  TestEnv::writeFile(bad, "this is not a zip archive");
  TZipImages *item = c.AddZipImages("dialogs", bad);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ZipFile(), nullptr);
  // The item exists, but the lookup by group returns null because it has no reader. Callers see
  // the same result as for an unknown group.
  EXPECT_EQ(c.GetZipFile("dialogs"), nullptr);
  EXPECT_EQ(c.Count(), 2);
}

TEST(ImageLoader, ArchivesOfOtherToolsAreReadAndDamageIsRefused) {
  // Archives written by Python's zipfile: stored and deflated entries, a
  // name beyond ASCII, an archive comment that imitates an end record.
  const QString dir = TestEnv::makeTempDir("zipimg");
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\" "
      "height=\"4\"/></svg>";
  TestEnv::writeFile(dir + "/pic.svg", svg.repeated(40));
  // ZipInfo entries are stored unless told otherwise, so the first entry is uncompressed and the
  // second deflated. The comment is a signature plus 18 zero bytes, together 22, the exact size of
  // an empty end record. A reader that searches backwards and takes the first signature it meets
  // would find an archive without entries.
  const QString script = QStringLiteral(
      "import sys, zipfile\n"
      "d = sys.argv[1]\n"
      "data = open(d + '/pic.svg', 'rb').read()\n"
      "with zipfile.ZipFile(d + '/good.zip', 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('stored.svg'), data)\n"
      "    z.writestr('deflated.svg', data, compress_type=zipfile.ZIP_DEFLATED)\n"
      "    z.writestr('\u00e4rger.svg', b'<svg/>')\n"
      "    z.comment = b'PK\\x05\\x06' + bytes(18)\n");
  const TestEnv::RunResult r = TestEnv::run("/usr/bin/python3", {"-c", script, dir});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QByteArray good = TestEnv::readFile(dir + "/good.zip");

  TZipImageArchive zip;
  ASSERT_TRUE(zip.Open(good));
  EXPECT_EQ(zip.Count(), 3);
  EXPECT_EQ(zip.FileData("stored.svg"), svg.repeated(40));
  EXPECT_EQ(zip.FileData("deflated.svg"), svg.repeated(40));
  EXPECT_EQ(zip.FileData(QString::fromUtf8("\xc3\xa4rger.svg")), QByteArray("<svg/>"));
  EXPECT_FALSE(zip.Contains("Stored.svg"));  // names are exact
  EXPECT_TRUE(zip.FileData("missing.svg").isEmpty());

  // A changed byte in the deflated data: the CRC refuses the entry; the
  // other entries stay readable.
  QByteArray damaged = good;
  // The first match is the name in the entry's local header, as the central directory comes later
  // in the file. Skipping the 12 characters of the name and 10 more bytes lands inside the
  // compressed data. Headers and directory stay intact, so Open still succeeds and only reading
  // the entry fails.
  const qsizetype at = damaged.indexOf("deflated.svg") + 12 + 10;
  damaged[at] = char(damaged[at] ^ 0x55);
  TZipImageArchive hurt;
  ASSERT_TRUE(hurt.Open(damaged));
  EXPECT_TRUE(hurt.FileData("deflated.svg").isEmpty());
  EXPECT_EQ(hurt.FileData("stored.svg"), svg.repeated(40));

  // A cut-off archive, an end record whose directory lies outside the
  // data, and plain text are no archives.
  TZipImageArchive bad;
  // The end record sits at the end of the file, so the first half has none.
  EXPECT_FALSE(bad.Open(good.left(good.size() / 2)));
  // A bare end record with little-endian fields: 0xF0 + 1 * 256 = 496 for the offset. The
  // directory would end at 496 + 46 = 542, far beyond the 22 bytes there are.
  QByteArray outside(22, '\0');
  outside.replace(0, 4, "PK\x05\x06");
  outside[10] = 1;                            // one entry
  outside[12] = 46;                           // directory of 46 bytes
  outside[16] = char(0xF0), outside[17] = 1;  // at offset 496
  EXPECT_FALSE(bad.Open(outside));
  EXPECT_FALSE(bad.Open("no zip archive at all"));
  EXPECT_EQ(bad.Count(), 0);

  // Through the collection: a group whose entry is damaged keeps the
  // built-in picture of that icon.
  TZipImageCollection &c = ZipImageCollection();
  c.Clear();
  TestEnv::writeFile(dir + "/dialogs-plain.zip", damaged);
  ASSERT_NE(c.AddZipImages("dialogs", dir + "/dialogs-plain.zip"), nullptr);
  ASSERT_NE(c.GetZipFile("dialogs"), nullptr);
  // LoadSvgIcons uses the archive only under the plain style, so the style has to be set before
  // the call.
  DetermineIconStyle({"prog", "-design:plain"}, QString(), QString());
  TSvgIconList list(24);
  list.AddSvg("deflated", "<svg>built in</svg>");
  list.AddSvg("stored", "<svg>built in</svg>");
  LoadSvgIcons("dialogs", {&list});
  // An entry that fails its check reads as empty, and an empty result must not overwrite the
  // picture. The intact neighbour is replaced in the same call.
  EXPECT_EQ(list.Svg(0), QByteArray("<svg>built in</svg>"));
  EXPECT_EQ(list.Svg(1), svg.repeated(40));
  DetermineIconStyle({"prog"}, QString(), QString());
  c.Clear();
}

TEST(ImageLoader, IconStyleFromCommandLineAndConfiguration) {
  struct Case {
    QStringList args;
    uint8_t style, source;
  };
  // Option names and values may be shortened and ignore case. An unknown value such as "x" gives
  // no style but still counts as a command line choice, and with two options the second one's
  // value results. "/designer" is not the option at all, so the configuration remains the source.
  const Case cases[] = {
      {{"prog", "/design:PLAIN"}, IconStylePlain, IconSourceCommand},
      {{"prog", "-design:p"}, IconStylePlain, IconSourceCommand},
      {{"prog", "/d:plain"}, IconStylePlain, IconSourceCommand},
      {{"prog", "/design:x"}, IconStyleNone, IconSourceCommand},
      {{"prog", "-design:n", "-design:pl"}, IconStylePlain, IconSourceCommand},
      {{"prog", "/designer"}, IconStyleNone, IconSourceConfig},
  };
  for (const Case &c : cases) {
    DetermineIconStyle(c.args, QString(), QString());
    EXPECT_EQ(GetIconStyle(), c.style) << c.args.join(' ').toStdString();
    EXPECT_EQ(GetIconStyleSource(), c.source) << c.args.join(' ').toStdString();
  }
  const QString dir = TestEnv::makeTempDir("cfg");
  const QString cfg = dir + "/Corvane.cfg", progCfg = dir + "/prog/Corvane.cfg";
  // Neither file: style 0 from the default.
  DetermineIconStyle({"prog"}, cfg, progCfg);
  EXPECT_EQ(GetIconStyle(), IconStyleNone);
  EXPECT_EQ(GetIconStyleSource(), IconSourceConfig);
  // The program folder's file when the settings folder has none.
  TestEnv::writeFile(progCfg, "[Config]\r\nIconStyle=1\r\n");
  DetermineIconStyle({"prog"}, cfg, progCfg);
  EXPECT_EQ(GetIconStyle(), IconStylePlain);
  EXPECT_EQ(GetIconStyleSource(), IconSourceConfig);
  // A file without the key: ask the user once.
  TestEnv::writeFile(cfg, "[Language]\r\nLangID=de\r\n");
  // progCfg still says IconStyle=1 here. The result is none all the same, so an existing settings
  // file hides the program folder's file even when it lacks the key.
  DetermineIconStyle({"prog"}, cfg, progCfg);
  EXPECT_EQ(GetIconStyle(), IconStyleNone);
  EXPECT_EQ(GetIconStyleSource(), IconSourceAsk);
  // The command line wins over the file.
  DetermineIconStyle({"prog", "-design:plain"}, cfg, progCfg);
  EXPECT_EQ(GetIconStyle(), IconStylePlain);
  EXPECT_EQ(GetIconStyleSource(), IconSourceCommand);
  DetermineIconStyle({"prog"}, QString(), QString());
}

TEST(ImageLoader, PlainStyleReplacesPicturesFromTheGroupArchive) {
  const QString images = QStringLiteral(CV_BINARY_DIR "/bin/images");
  TZipImageCollection &c = ZipImageCollection();
  c.Clear();
  ASSERT_NE(c.AddZipImages("dialogs", images + "/dialogs-plain.zip"), nullptr);
  TSvgIconList list({"ok", "not-in-the-archive"}, 24);
  // Kept from before any loading, as the reference for "unchanged" and "replaced" below.
  const QByteArray builtIn = list.Svg(0);
  list.AddSvg("kept", "<svg/>");

  // Style "none": the built-in pictures stay.
  DetermineIconStyle({"prog"}, QString(), QString());
  LoadSvgIcons("dialogs", {&list});
  EXPECT_EQ(list.Svg(0), builtIn);

  DetermineIconStyle({"prog", "-design:plain"}, QString(), QString());
  EXPECT_EQ(ZipImageFileName(images, "dialogs"), images + "/dialogs-plain.zip");
  // The group was added as "dialogs"; the lookup ignores case here too.
  LoadSvgIcons("DIALOGS", {&list});
  QFile plain(QStringLiteral(CV_BINARY_DIR "/resources/icons/plain/dialogs/ok.svg"));
  ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.Svg(0), plain.readAll());
  EXPECT_NE(list.Svg(0), builtIn);
  // Index 1 has neither a built-in picture nor an archive entry and stays empty. Index 2 has a
  // picture but no entry and keeps it.
  EXPECT_TRUE(list.Svg(1).isEmpty());
  EXPECT_EQ(list.Svg(2), QByteArray("<svg/>"));
  // A group without an archive changes nothing.
  TSvgIconList other({"ok"}, 24);
  LoadSvgIcons("status", {&other});
  EXPECT_EQ(other.Svg(0), builtIn);
  DetermineIconStyle({"prog"}, QString(), QString());
  c.Clear();
}
