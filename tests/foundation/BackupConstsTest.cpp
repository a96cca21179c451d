/*
 * Pins down values and behaviour that saved data and displayed text depend on. Enumerator numbers
 * are checked at compile time, so a reordered enum stops the build. The tests then cover the bit
 * layout of the set types, parsing of the backup date suffix, the file date masks, the printer
 * defaults and the locale formats. SetFileDateFormat and SetLocaleFormats write to globals, so a
 * test that calls them changes what later code in the same process sees.
 */
#include "BackupConsts.h"

#include <gtest/gtest.h>

// The ordinals are stored in settings and task files.
static_assert(sdRootDrive == 5 && ssFiles == 1 && taCleanup == 2 && dmHybrid == 6);
static_assert(smHibernate == 2 && iaNone == 5 && ssBehind == 3 && buExclude == 1);
static_assert(ctBuTask == 2 && esSaved == 2 && szBetween == 3 && asByRequest == 7);
static_assert(bsBroken == 4 && brError == 5 && brRepeat == 7 && cpSimple == 1);
static_assert(ilCommand == 2 && fsFat == 9 && smIncr2 == 4 && waToolTips == 2);
static_assert(svgDirect2D == 1);

TEST(BackupConsts, SetsAreOneByteOfBits) {
  // A member's ordinal is its bit number: ssFiles is 1, giving 2, and adding ssDirs at bit 0 gives
  // 3.
  TSecSelections s{ssFiles};
  EXPECT_EQ(s.Bits(), 2);
  s.Include(ssDirs);
  EXPECT_EQ(s.Bits(), 3);
  s.Exclude(ssFiles);
  EXPECT_TRUE(s.Contains(ssDirs));
  EXPECT_FALSE(s.Contains(ssFiles));
  // 5 is 1 + 4, so bits 0 and 2 are set; waToolTips has ordinal 2.
  const TWindowActions w = TWindowActions::FromBits(5);
  EXPECT_TRUE(w.Contains(waDefPos));
  EXPECT_FALSE(w.Contains(waChangeSize));
  EXPECT_TRUE(w.Contains(waToolTips));
}

TEST(BackupConsts, BackupDateSeparator) {
  const struct {
    const char *suffix;
    QChar separator;
  } cases[] = {
      {"%bdate%_x", '_'},           {"-%BDate%-old", '-'}, {"%bdate%_", QChar(0)},
      {"no placeholder", QChar(0)}, {"", QChar(0)},        {"x%bdate%", QChar(0)},
  };
  for (const auto &c : cases) {
    TSecSettings s;
    // The preset 'z' shows that the call clears an old separator when the suffix yields none. A
    // separator counts only when more text follows it: "%bdate%_x" gives '_', "%bdate%_" gives
    // none.
    s.BDateSeparator = 'z';
    s.FileSuffix = c.suffix;
    s.GetBDateSeparator();
    EXPECT_EQ(s.BDateSeparator, c.separator) << c.suffix;
  }
}

TEST(BackupConsts, FileDateFormats) {
  const QString q2 = "\?\?", q4 = q2 + q2;
  EXPECT_EQ(FileDateFormats[0].Mask, q4 + "-" + q2 + "-" + q2 + "-" + q2 + "-" + q2);
  EXPECT_EQ(FileDateFormats[1].Mask, q4 + "-" + q2 + "-" + q2 + "_" + q2 + "-" + q2);
  EXPECT_EQ(FileDateFormats[2].Mask, q4 + q4 + "_" + q4);
  EXPECT_EQ(SecCopyDateMask, FileDateFormats[0].Mask);

  TCvSecCopySettings s;
  s.SetFileDateFormat(1);
  EXPECT_EQ(s.FileDateFormat, 1);
  EXPECT_EQ(SecCopyDateFormat, "yyyy-mm-dd_hh-nn");
  s.SetFileDateFormat(0);
  EXPECT_EQ(SecCopyDateFormat, "yyyy-mm-dd-hh-nn");
  EXPECT_EQ(SecCopyDateMask, FileDateFormats[0].Mask);
  // Starting from format 2 tells a rejected index, which keeps the current format, from a fallback
  // to 0.
  s.SetFileDateFormat(2);
  for (int bad : {3, -1}) {
    s.SetFileDateFormat(bad);
    EXPECT_EQ(s.FileDateFormat, 2);
    EXPECT_EQ(SecCopyDateFormat, "yyyymmdd_hhnn");
    EXPECT_EQ(SecCopyDateMask, FileDateFormats[2].Mask);
  }
  // Puts the global format back to 0, the state the mask check at the start of this test relies
  // on.
  s.SetFileDateFormat(0);
}

TEST(BackupConsts, PrinterDefaults) {
  TPrinterSettings p;
  p.PrtName = "Laser";
  // Feed is the one preset field that Init leaves alone.
  p.Feed = 7;
  p.FontStyle = TFontStyles{fsBold};
  p.Orientation = 1;
  p.Init();
  EXPECT_EQ(p.PrtName, "");
  EXPECT_EQ(p.Margins, QMargins(200, 150, 100, 150));
  EXPECT_EQ(p.Feed, 7);
  EXPECT_EQ(p.FontName, "Courier New");
  EXPECT_EQ(p.FontSize, 10);
  EXPECT_TRUE(p.FontStyle.IsEmpty());
  EXPECT_EQ(p.Orientation, 0);
}

TEST(BackupConsts, LocaleFormats) {
  const struct {
    qint32 langId;
    const char *time, *timeSec, *date;
  } cases[] = {
      {0x0409, "hh:nn am/pm", "hh:nn:ss am/pm", "MM/dd/yyyy"},  // en-US
      {0x0407, "hh:nn", "hh:nn:ss", "dd.MM.yyyy"},              // de-DE
      {0x0809, "hh:nn", "hh:nn:ss", "dd.MM.yyyy"},              // en-GB
      {0x0411, "hh:nn", "hh:nn:ss", "yyyy-MM-dd"},              // ja
      {0x041D, "hh:nn", "hh:nn:ss", "yyyy-MM-dd"},              // sv-SE
  };
  for (const auto &c : cases) {
    SetLocaleFormats(c.langId);
    EXPECT_EQ(TimeDisplayFormat, c.time) << c.langId;
    EXPECT_EQ(TimeSecDisplayFormat, c.timeSec) << c.langId;
    EXPECT_EQ(PickerDateFormat, c.date) << c.langId;
    EXPECT_EQ(DateDisplayFormat, c.date) << c.langId;
    // The picker format stays at 24 hours for each of these languages, en-US included.
    EXPECT_EQ(PickerTimeFormat, "HH:mm");
  }
  SetLocaleFormats(0x0407);
  EXPECT_EQ(LongDayNameOf(7), "Sonntag");
  EXPECT_EQ(ShortDayNameOf(1), "Mo.");
  SetLocaleFormats(QLocale::c());
  EXPECT_EQ(LongDayNameOf(1), "Monday");
  // Days run from 1 for Monday to 7 for Sunday; 0 and 8 give an empty name.
  EXPECT_EQ(LongDayNameOf(7), "Sunday");
  EXPECT_EQ(ShortDayNameOf(7), "Sun");
  EXPECT_EQ(ShortDayNameOf(0), "");
  EXPECT_EQ(LongDayNameOf(8), "");
}
