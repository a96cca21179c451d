#include "EditorLayout.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TMemIniFile *Ini(const QByteArray &Text) {
  const QString name = TestEnv::makeTempDir() + "/Corvane.ini";
  TestEnv::writeFile(name, Text);
  return new TMemIniFile(name);
}

}  // namespace

TEST(EditorLayout, PerMilleTexts) {
  const struct {
    const char *Text;
    int Value;
  } cases[] = {{"300\u2030", 300}, {" 285 \u2030", 285}, {"300", 0}, {"abc\u2030", 0}, {"", 0},
               {"-5\u2030", -5}};
  for (const auto &c : cases)
    EXPECT_EQ(ParsePerMille(QString::fromUtf8(c.Text)), c.Value) << c.Text;
  EXPECT_EQ(PerMilleText(412), QString::fromUtf8("412\u2030"));
}

TEST(EditorLayout, PanelsKeepTheirProportionWithinBounds) {
  // 300 per mille of 876 pixels; 900 leaves too little for the pages.
  EXPECT_EQ(RightPanelWidth(300, 876, 285), 263);
  EXPECT_EQ(RightPanelWidth(900, 876, 285), 250);
  EXPECT_EQ(RightPanelWidth(0, 876, 285), 250);     // not stored
  EXPECT_EQ(RightPanelWidth(100, 1000, 285), 285);  // narrower than a fifth of the rest
  EXPECT_EQ(SelectionPanelHeight(500, 400, 480), 200);
  EXPECT_EQ(SelectionPanelHeight(200, 400, 480), 192);  // below a quarter
  EXPECT_EQ(SelectionPanelHeight(800, 400, 480), 192);  // above three quarters
}

TEST(EditorLayout, StoredPlaceAndItsDefaults) {
  std::unique_ptr<TMemIniFile> empty(Ini(""));
  TFormProps p;
  ReadFormProps(*empty, 876, 591, 900, 600, 96, p);
  // Nothing stored: the editor keeps the default layout it made.
  EXPECT_TRUE(p.UseDefault);
  EXPECT_EQ(p.FormPos.xprim, 50);
  EXPECT_EQ(p.FormPos.xmult, 50);
  EXPECT_EQ(p.FormPos.w, 900);
  EXPECT_EQ(p.FormPos.h, 600);
  EXPECT_EQ(p.FormPos.dpi, 96);
  EXPECT_EQ(p.CWidth, 0);

  // Only the older key of the second monitor's place; a size too small.
  std::unique_ptr<TMemIniFile> old(
      Ini("[MainWindow]\r\nLeft=10\r\nDualMonPos=2000\r\nTop=20\r\n"
          "Width=700\r\nHeight=500\r\nWindowState=2\r\n"
          "AutoWidth=300\xe2\x80\xb0\r\n"));
  ReadFormProps(*old, 876, 591, 900, 600, 96, p);
  EXPECT_FALSE(p.UseDefault);
  EXPECT_EQ(p.FormPos.xprim, 10);
  EXPECT_EQ(p.FormPos.xmult, 2000);
  EXPECT_EQ(p.FormPos.ymult, 20);
  EXPECT_EQ(p.FormPos.w, 876);  // below 90 % of the default
  EXPECT_EQ(p.FormPos.h, 591);  // below the default
  EXPECT_EQ(p.ws, swsMaximized);
  EXPECT_EQ(p.CWidth, 300);
  // Written back, the older key is gone and the newer one holds its value.
  p.FormPos.w = 1000;
  p.FormPos.wdiff = 4;
  WriteFormProps(*old, p, 144);
  EXPECT_FALSE(old->ValueExists("MainWindow", "DualMonPos"));
  EXPECT_EQ(old->ReadInteger("MainWindow", "MultLeft", 0), 2000);
  EXPECT_EQ(old->ReadInteger("MainWindow", "Width", 0), 996);
  EXPECT_EQ(old->ReadInteger("MainWindow", "PixelsPerInch", 0), 144);
  EXPECT_EQ(old->ReadString("MainWindow", "AutoWidth", ""), QString::fromUtf8("300\u2030"));
  // A width just at 90 % stays.
  std::unique_ptr<TMemIniFile> narrow(Ini("[MainWindow]\r\nWidth=789\r\nMultLeft=5\r\n"));
  ReadFormProps(*narrow, 876, 591, 900, 600, 96, p);
  EXPECT_EQ(p.FormPos.w, 789);
  EXPECT_EQ(p.FormPos.xmult, 5);
}
