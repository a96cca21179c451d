/*
 * Drives the text viewer dialog with real files in temporary folders: loading and decoding, moving
 * through sections and errors, searching, deleting, printing, zip export and saved settings. Most
 * tests write exact bytes, show them through open(), call a button handler or send a key, and then
 * read the memo, the caret and the status panels. Message boxes and file dialogs come up inside
 * those calls, so their handler is registered with DialogDriver::OnNext beforehand. The tests of
 * ShowPlainTextFile and PrintTextFile share the global ShowTextDialog and have to leave it null
 * for one another.
 */
#include "TextViewer.h"

#include "DialogDriverHelpers.h"
#include "IniFileUtils.h"
#include "ListSelectDlg.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QTextBlock>

using namespace TestEnv;

namespace {

// The text that section moves look for; sampleLog() has it in blocks 0, 3 and 5.
const QString kSect = QStringLiteral("Corvane -");
// The leading blanks belong to the marker: a hit is selected as a whole and compared with this
// constant.
const QString kErr = QStringLiteral("  *** ");

// Writes each UTF-16 code unit with its low byte first, so U+20AC becomes AC 20. No byte order
// mark is added; the callers put FF FE in front themselves.
QByteArray utf16le(const QString &s) {
  QByteArray b;
  for (QChar c : s) {
    b.append(char(c.unicode() & 0xFF));
    b.append(char(c.unicode() >> 8));
  }
  return b;
}

TPrinterSettings defaultPrinter() {
  TPrinterSettings p;
  p.Init();
  return p;
}

// A non-modal viewer on File with every button.
void open(TShowTextDialog &v, const QString &file, int line = -1, int codePage = 0) {
  // The defaults matter to the callers: line -1 puts the caret at the end of the text, and code
  // page 0 leaves the encoding to detection. With stShow the call returns while the viewer is
  // still open, so a test can go on working with it.
  v.Execute(QStringLiteral("Log"), file, QStringLiteral("Previous section"),
            QStringLiteral("Next section"), kSect, QStringLiteral("Previous error"),
            QStringLiteral("Next error"), kErr, QStringLiteral("Log files|*.log|all|*.*"),
            QPoint(-1, 0), line, stShow, AllShowDlgButtons, defaultPrinter(), codePage);
}

// Sends the output to a file, so no printer is needed. The fixed A4 size keeps the page layout
// independent of the paper set up on the machine.
void printIntoPdf(QPrinter &printer, const QString &pdf) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QPageSize::A4));
}

int caretLine(const TShowTextDialog &v) { return v.Memo->textCursor().blockNumber(); }

// The memo returns its line breaks as a bare line feed, which is why the expected texts have "\n"
// where the files have "\r\n".
QString memoText(const TShowTextDialog &v) { return v.Memo->toPlainText(); }

// A log of three runs; errors in runs 1 and 3.
QByteArray sampleLog() {
  // The numbers at the right are block numbers as caretLine() returns them. The last break opens
  // one more, empty block 8. The navigation, search and print tests rely on these positions, so a
  // line added here shifts their expected values.
  return QByteArrayLiteral(
      "Corvane - run 1\r\n"  // 0
      "  copied a.txt\r\n"   // 1
      "  *** error one\r\n"  // 2
      "Corvane - run 2\r\n"  // 3
      "  copied b.txt\r\n"   // 4
      "Corvane - run 3\r\n"  // 5
      "  *** error two\r\n"  // 6
      "  done\r\n");         // 7
}

}  // namespace

// Each case is one file loaded with either code page 0, which lets the viewer detect the encoding,
// or a chosen code page that it has to use. Memo text and status panel are compared exactly, down
// to the number of blanks before the bracket.
TEST(TextViewer, DetectsOrTakesTheEncodingAndNamesTheCodePage) {
  const QString dir = makeTempDir();
  // The euro sign tells Windows-1252 from Latin-1: byte 80 is the euro sign only in Windows-1252.
  // The umlauts alone would look the same in both.
  const QString text = QStringLiteral("Zeile \u00e4\u00f6\u00fc \u20ac\r\nzwei\r\n");
  const QString shown = QStringLiteral("Zeile \u00e4\u00f6\u00fc \u20ac\nzwei\n");
  // Serves the two cases that choose a Unicode code page for a file with a byte order mark. The
  // mark must not turn up as a character in front of the word.
  const QString cyr = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442\r\n");
  struct Case {
    const char *name;
    QByteArray bytes;
    int codePage;
    QString memo;
    QString panel;
  };
  // Detection without a mark is decided by the bytes. In "ansi", E4 would start a UTF-8 sequence
  // but F6 cannot continue it, so 1252 is taken. Plain ASCII would be valid UTF-8 as well, yet
  // 1252 is expected, so UTF-8 is reported without a mark only when the text has multi-byte
  // characters, as in "utf8-plain".
  const Case cases[] = {
      {"utf16-bom", QByteArray("\xFF\xFE", 2) + utf16le(text), 0, shown,
       QStringLiteral("1200 (UTF-16)")},
      {"utf8-bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), 0, shown,
       QStringLiteral("65001 (UTF-8)")},
      {"utf8-plain", text.toUtf8(), 0, shown, QStringLiteral("65001 (UTF-8)")},
      {"ansi", QByteArray("Zeile \xE4\xF6\xFC \x80\r\nzwei\r\n"), 0, shown,
       QStringLiteral("1252  (ANSI - Latin I)")},
      {"ascii", QByteArray("plain\r\ntext\r\n"), 0, QStringLiteral("plain\ntext\n"),
       QStringLiteral("1252  (ANSI - Latin I)")},
      {"chosen-1251", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n"), 1251,
       QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442\n"),
       QStringLiteral("1251  (ANSI - Cyrillic)")},
      {"chosen-utf16-bom-skipped", QByteArray("\xFF\xFE", 2) + utf16le(cyr), CpUtf16,
       QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442\n"), QStringLiteral("1200 (UTF-16)")},
      {"chosen-utf8-bom-skipped", QByteArray("\xEF\xBB\xBF") + cyr.toUtf8(), 65001,
       QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442\n"), QStringLiteral("65001 (UTF-8)")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString f = dir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".log");
    writeFile(f, c.bytes);
    // A new viewer for each case keeps the code page of one file from influencing the next.
    TShowTextDialog v;
    open(v, f, -1, c.codePage);
    ASSERT_TRUE(v.isVisible());
    EXPECT_EQ(memoText(v), c.memo);
    EXPECT_EQ(v.StatusText(1), c.panel);
    v.close();
  }
}

// When the bytes do not fit the encoding that was chosen or marked, the viewer shows a message and
// decodes the whole file again as 1252. Nothing is dropped or replaced, so every byte of the file
// can be found in the memo.
TEST(TextViewer, BytesInvalidInTheChosenOrMarkedEncodingFallBackToAnsiWithAMessage) {
  const QString dir = makeTempDir();
  struct Case {
    const char *name;
    QByteArray bytes;
    int codePage;
    QString memo;
  };
  // In the first case E4 announces a three-byte sequence but a blank follows, and C3 is followed
  // by 28, which is no continuation byte. In the second the mark itself becomes three visible
  // characters, because the fallback starts at byte 0. The third has three bytes behind its mark,
  // one and a half UTF-16 units; its length is given explicitly because the literal contains a
  // zero byte.
  const Case cases[] = {
      {"bad-utf8-chosen", QByteArray("ok \xE4 \xC3\x28\r\n"), 65001,
       QStringLiteral("ok \u00e4 \u00c3(\n")},
      {"bad-utf8-bom", QByteArray("\xEF\xBB\xBFx\xFFy"), 0,
       QStringLiteral("\u00ef\u00bb\u00bfx\u00ffy")},
      {"odd-utf16", QByteArray("\xFF\xFE\x41\x00\x42", 5), 0,
       QStringLiteral("\u00ff\u00fe"
                      "A") +
           QChar(0) + QStringLiteral("B")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString f = dir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".log");
    writeFile(f, c.bytes);
    TShowTextDialog v;
    QString message;
    // The box comes up during open(), so the handler has to be waiting by then. If no box appears,
    // message stays empty and the comparison below fails.
    DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
      message = DialogDriver::MessageText(box);
      DialogDriver::CloseBox(box);
    });
    open(v, f, -1, c.codePage);
    EXPECT_EQ(message, QStringLiteral("Invalid code page - Windows default is used!"));
    EXPECT_EQ(v.CodePage(), 1252);
    EXPECT_EQ(v.StatusText(1), QStringLiteral("1252  (ANSI - Latin I)"));
    EXPECT_EQ(memoText(v), c.memo);
    v.close();
  }
}

// Lines are requested counting from 1. Zero and negative values mean the end of the text, and a
// number beyond the end is limited to the last line.
TEST(TextViewer, LineToShowAndTheLineDisplay) {
  const QString f = makeTempDir() + QStringLiteral("/five.log");
  writeFile(f, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
  struct Case {
    int line;
    int caret;  // block; 5 is the empty line behind the last break
    const char *panel;
  };
  const Case cases[] = {
      {0, 5, " Line: 6 of 6"}, {-1, 5, " Line: 6 of 6"}, {1, 0, " Line: 1 of 6"},
      {3, 2, " Line: 3 of 6"}, {99, 5, " Line: 6 of 6"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    TShowTextDialog v;
    open(v, f, c.line);
    EXPECT_EQ(caretLine(v), c.caret);
    EXPECT_EQ(v.StatusText(0), QString::fromLatin1(c.panel));
    // Going to a line only places the caret; a selection here would be what the delete button acts
    // on.
    EXPECT_FALSE(v.Memo->textCursor().hasSelection());
    v.close();
  }
}

// The clicks form one walk through sampleLog(), so each expected position depends on the click
// before it. A hit clears the message in panel 2, and a search without a hit sets it and moves the
// caret to the end or the start of the text.
TEST(TextViewer, NextAndPreviousErrorAndSection) {
  const QString f = makeTempDir() + QStringLiteral("/run.log");
  writeFile(f, sampleLog());
  TShowTextDialog v;
  open(v, f, 1);
  ASSERT_EQ(caretLine(v), 0);

  v.NextErrBtnClick();
  EXPECT_EQ(caretLine(v), 2);
  EXPECT_EQ(v.Memo->textCursor().selectedText(), kErr);
  EXPECT_EQ(v.StatusText(2), QString());
  v.NextErrBtnClick();
  EXPECT_EQ(caretLine(v), 6);
  v.NextErrBtnClick();
  // Without a further hit the caret goes to block 7, the last line with text, and not to the empty
  // block 8 behind the final break.
  EXPECT_EQ(caretLine(v), 7) << "no further error: the last line";
  EXPECT_EQ(v.StatusText(2), QStringLiteral("No further errors!"));

  // The caret is now behind the second error, so going back finds block 6 again before block 2.
  v.PrevErrBtnClick();
  EXPECT_EQ(caretLine(v), 6);
  EXPECT_EQ(v.StatusText(2), QString());
  v.PrevErrBtnClick();
  EXPECT_EQ(caretLine(v), 2);
  v.PrevErrBtnClick();
  EXPECT_EQ(v.Memo->textCursor().position(), 0) << "no earlier error: the start";
  EXPECT_EQ(v.StatusText(2), QStringLiteral("No further errors!"));

  // The failed search backwards left the caret at position 0, right before a section marker. A
  // marker at the caret counts as a hit, so the first click stays in block 0 and the next one goes
  // past it to block 3.
  v.NextSectBtnClick();
  EXPECT_EQ(caretLine(v), 0);
  v.NextSectBtnClick();
  EXPECT_EQ(caretLine(v), 3);
  v.NextSectBtnClick();
  EXPECT_EQ(caretLine(v), 5);
  v.NextSectBtnClick();
  EXPECT_EQ(caretLine(v), 7);
  EXPECT_EQ(v.StatusText(2), QStringLiteral("No further sections!"));
  v.PrevSectBtnClick();
  EXPECT_EQ(caretLine(v), 5);
}

// Keys are sent to the memo, which has the focus in normal use, so the viewer has to pick up
// Ctrl+F, F3 and Shift+F3 from there.
TEST(TextViewer, FindDialogF3AndShiftF3) {
  const QString f = makeTempDir() + QStringLiteral("/run.log");
  writeFile(f, sampleLog());
  TShowTextDialog v;
  open(v, f, 1);

  QTest::keyClick(v.Memo, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(v.FindDialog->isVisible());
  EXPECT_TRUE(v.FindDialog->Down());
  v.FindDialog->SetFindText(QStringLiteral("copied"));
  DialogDriver::Click(v.FindDialog, "btnFind");
  // From the start of the text "copied" is found in block 1, F3 continues to block 4, and Shift+F3
  // returns to block 1. Turning round must not stop at the current hit in block 4.
  EXPECT_EQ(caretLine(v), 1);
  QTest::keyClick(v.Memo, Qt::Key_F3);
  EXPECT_EQ(caretLine(v), 4);
  QTest::keyClick(v.Memo, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(caretLine(v), 1);

  // Match case is honoured; not found says so.
  v.FindDialog->cbMatchCase->setChecked(true);
  v.FindDialog->SetFindText(QStringLiteral("COPIED"));
  QString message;
  DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    message = DialogDriver::MessageText(box);
    DialogDriver::CloseBox(box);
  });
  DialogDriver::Click(v.FindDialog, "btnFind");
  EXPECT_EQ(message, QStringLiteral("\"COPIED\" not found!"));
  // The caret stays where it was, unlike with the error and section buttons. A search that ignored
  // case would have moved on to block 4.
  EXPECT_EQ(caretLine(v), 1);
}

// Deleting writes the remaining text back to the file at once. Whatever the file was encoded in
// before, it is UTF-8 with a byte order mark afterwards, and its line breaks are still CR LF.
TEST(TextViewer, DeletingSelectedTextByKeyOrButtonLeavesAUtf8File) {
  const QString dir = makeTempDir();
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey);
    const QString f = dir + (byKey ? QStringLiteral("/key.log") : QStringLiteral("/button.log"));
    // Windows-1252 on disk.
    writeFile(f, "eins \xE4\r\nzwei\r\ndrei \x80\r\n");
    TShowTextDialog v;
    open(v, f, 1);
    QTextCursor c = v.Memo->textCursor();
    // Selects from the start of block 1 to the start of block 2, which is "zwei" together with its
    // line break. Without the break an empty line would stay behind.
    c.setPosition(v.Memo->document()->findBlockByNumber(1).position());
    c.setPosition(v.Memo->document()->findBlockByNumber(2).position(), QTextCursor::KeepAnchor);
    v.Memo->setTextCursor(c);
    QString question;
    DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
      question = DialogDriver::MessageText(box);
      DialogDriver::Answer(box, QStringLiteral("&Yes"));
    });
    if (byKey)
      QTest::keyClick(v.Memo, Qt::Key_Delete);
    else
      v.DeleteBtnClick();
    EXPECT_EQ(question, QStringLiteral("Delete selected text?"));
    EXPECT_EQ(memoText(v), QStringLiteral("eins \u00e4\ndrei \u20ac\n"));
    // The literal is split after BF because a hex escape takes in all hex digits that follow, and
    // the "e" of "eins" is one. On disk E4 has become C3 A4, and 80 has become E2 82 AC.
    EXPECT_EQ(readFile(f), QByteArray("\xEF\xBB\xBF"
                                      "eins \xC3\xA4\r\ndrei \xE2\x82\xAC\r\n"));
    // No temporary file may be left beside the log after saving; hidden files are listed too, so a
    // name with a leading dot is noticed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
              QStringList());
    v.close();
  }
}

// With nothing selected the same button offers to delete the file itself. Answering No has to
// leave the file alone, and answering Yes removes it and empties the memo. Each OnNext serves one
// box, so the second click needs its own handler.
TEST(TextViewer, DeleteWithoutSelectionAsksForTheFile) {
  const QString dir = makeTempDir();
  const QString f = dir + QStringLiteral("/gone.log");
  writeFile(f, "a\r\n");
  TShowTextDialog v;
  open(v, f);
  DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    EXPECT_EQ(DialogDriver::MessageText(box), QStringLiteral("Delete file \"%1\"?").arg(f));
    DialogDriver::Answer(box, QStringLiteral("&No"));
  });
  v.DeleteBtnClick();
  EXPECT_TRUE(QFile::exists(f));
  DialogDriver::OnNext<TShowMsgDialog>(
      [&](TShowMsgDialog *box) { DialogDriver::Answer(box, QStringLiteral("&Yes")); });
  v.DeleteBtnClick();
  EXPECT_FALSE(QFile::exists(f));
  EXPECT_EQ(memoText(v), QString());
  EXPECT_TRUE(v.isVisible()) << "a non-modal viewer stays open";
}

// The check for the file comes before the window is shown, so after the message there is no viewer
// left to close.
TEST(TextViewer, MissingFileShowsAnErrorAndDoesNotOpen) {
  const QString f = makeTempDir() + QStringLiteral("/missing.log");
  TShowTextDialog v;
  QString message;
  DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    message = DialogDriver::MessageText(box);
    DialogDriver::CloseBox(box);
  });
  open(v, f);
  EXPECT_EQ(message, QStringLiteral("File: \"%1\" not found!").arg(f));
  EXPECT_FALSE(v.isVisible());
}

// Both calls of ShowPlainTextFile go through the global ShowTextDialog. The second one must load
// its file into the window that is already open, so the pointer stays the same while text and
// TextName change.
TEST(TextViewer, ShowTextFileReusesTheOpenViewerAndReloadFollowsAGrowingLog) {
  const QString dir = makeTempDir();
  const QString a = dir + QStringLiteral("/a.log"), b = dir + QStringLiteral("/b.log");
  writeFile(a, "first file\r\n");
  writeFile(b, "second file\r\n");
  ShowPlainTextFile(QStringLiteral("Log"), a, QPoint(-1, 0), stShow, AllShowDlgButtons,
                    defaultPrinter(), true);
  ASSERT_NE(ShowTextDialog, nullptr);
  TShowTextDialog *first = ShowTextDialog;
  EXPECT_EQ(memoText(*first), QStringLiteral("first file\n"));
  ShowPlainTextFile(QStringLiteral("Log"), b, QPoint(-1, 0), stShow, AllShowDlgButtons,
                    defaultPrinter(), true);
  EXPECT_EQ(ShowTextDialog, first);
  EXPECT_EQ(memoText(*first), QStringLiteral("second file\n"));
  EXPECT_EQ(first->TextName, b);

  writeFile(b, "second file\r\nmore\r\nand more\r\n");
  first->ReloadText();
  EXPECT_EQ(memoText(*first), QStringLiteral("second file\nmore\nand more\n"));
  // Reloading moves the caret to the end, so new lines of a growing log come into view. Three
  // lines with their breaks put it into the empty block 3.
  EXPECT_EQ(caretLine(*first), 3);
  // A file that went away: the error line.
  QFile::remove(b);
  first->ReloadText();
  // The error text takes the place of the old contents, so the memo does not go on showing lines
  // of a file that is gone.
  EXPECT_EQ(memoText(*first), QStringLiteral("*** Error loading file: \"%1\"").arg(b));
  // Closed like any window, the modeless viewer goes.
  first->close();
  EXPECT_FALSE(first->isVisible());
  // Deleting does not change a pointer by itself. The null expected below has to come from the
  // viewer, which resets the global when it is destroyed.
  delete ShowTextDialog;
  EXPECT_EQ(ShowTextDialog, nullptr);
}

// With stModal the call returns only after the viewer was closed, so the handler has to read the
// text and press Esc while it runs. The text is copied into a local string because the viewer no
// longer exists once the call is back.
TEST(TextViewer, ModalViewerIsFreedAfterItsRun) {
  const QString f = makeTempDir() + QStringLiteral("/m.log");
  writeFile(f, "modal\r\n");
  QString shown;
  DialogDriver::OnNext<TShowTextDialog>([&](TShowTextDialog *v) {
    shown = v->Memo->toPlainText();
    QTest::keyClick(v->Memo, Qt::Key_Escape);
  });
  ShowPlainTextFile(QStringLiteral("Log"), f, QPoint(-1, 0), stModal, AllShowDlgButtons,
                    defaultPrinter(), false);
  EXPECT_EQ(shown, QStringLiteral("modal\n"));
  EXPECT_EQ(ShowTextDialog, nullptr);
}

TEST(TextViewer, ButtonsFollowTheSelection) {
  const QString f = makeTempDir() + QStringLiteral("/b.log");
  writeFile(f, "x\r\n");
  TShowTextDialog v;
  // Execute is called directly, with empty marker texts, to choose the buttons. sbError brings
  // both error buttons, and the close button shows although it is not in the set.
  v.Execute(QStringLiteral("Log"), f, {}, {}, {}, {}, {}, {}, {}, QPoint(-1, 0), 1, stShow,
            ShowDlgButtons({sbPrint, sbError}), 0);
  EXPECT_FALSE(v.OpenBtn->isVisible());
  EXPECT_FALSE(v.UpdateBtn->isVisible());
  EXPECT_FALSE(v.PrevSectBtn->isVisible());
  EXPECT_TRUE(v.PrintBtn->isVisible());
  EXPECT_TRUE(v.PrevErrBtn->isVisible());
  EXPECT_TRUE(v.NextErrBtn->isVisible());
  EXPECT_TRUE(v.CloseBtn->isVisible());
  // Laid out from x = 2, overlapping by one pixel.
  EXPECT_EQ(v.PrintBtn->x(), 2);
  // The print button is 101 pixels wide, so its neighbour starts at 2 + 101 - 1 = 102.
  EXPECT_EQ(v.PrevErrBtn->x(), 2 + 101 - 1);
  // The button for the previous error is 46 pixels wide, which gives 102 + 46 - 1 = 147.
  EXPECT_EQ(v.NextErrBtn->x(), 2 + 101 - 1 + 46 - 1);
}

TEST(TextViewer, PrinterSettingsRoundTripAndDefaults) {
  const QString ini = makeTempDir() + QStringLiteral("/Corvane.ini");
  // An empty file name gives the defaults. The margins are in the order left, top, right, bottom.
  TPrinterSettings d = LoadPrinterSettings(QString(), QStringLiteral("Printer"));
  EXPECT_EQ(d.Margins, QMargins(200, 150, 100, 150));
  EXPECT_EQ(d.FontName, QStringLiteral("Courier New"));
  EXPECT_EQ(d.FontSize, 10);

  TPrinterSettings p;
  p.Init();
  p.PrtName = QStringLiteral("Laser");
  // Four different values, so that two sides mixed up on saving or loading would be noticed.
  p.Margins = QMargins(11, 12, 13, 14);
  p.FontName = QStringLiteral("Mono");
  p.FontSize = 9;
  p.FontStyle = TFontStyles{fsBold, fsItalic};
  p.Orientation = 1;
  SavePrinterSettings(ini, QStringLiteral("Printer"), p);
  const TPrinterSettings r = LoadPrinterSettings(ini, QStringLiteral("Printer"));
  EXPECT_EQ(r.PrtName, p.PrtName);
  EXPECT_EQ(r.Margins, p.Margins);
  EXPECT_EQ(r.FontName, p.FontName);
  EXPECT_EQ(r.FontSize, 9);
  EXPECT_EQ(r.FontStyle.Bits(), p.FontStyle.Bits());
  EXPECT_EQ(r.Orientation, 1);
  // Only valid orientations are accepted: the 1 saved above comes back, while an unknown 2 is read
  // as 0.
  WriteIniInteger(ini, QStringLiteral("Printer"), QStringLiteral("Orientation"), 2);
  EXPECT_EQ(LoadPrinterSettings(ini, QStringLiteral("Printer")).Orientation, 0);
}

// Goes through a whole cycle: settings written by hand, loaded by a viewer, changed there and read
// from the file again. The inner blocks matter, since each one ends the life of its writer or
// viewer before the next step opens the same file.
TEST(TextViewer, ViewSettingsAreReadAndWrittenBack) {
  const QString dir = makeTempDir();
  const QString ini = dir + QStringLiteral("/Corvane.ini");
  {
    TUnicodeIniFile w = TUnicodeIniFile::CreateForWrite(ini, true);
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("Width"), 700);
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("Height"), 400);
    w.WriteString(QStringLiteral("View"), QStringLiteral("ExportPath"), dir);
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("FontSize"), 12);
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("FontStyle"), 1);
    w.WriteString(QStringLiteral("View"), QStringLiteral("SearchString"), QStringLiteral("needle"));
    w.UpdateFile();
  }
  const QString f = dir + QStringLiteral("/v.log");
  writeFile(f, "x\r\n");
  {
    TShowTextDialog v;
    // The font is set as soon as the settings are loaded, while the size is checked once the
    // window is open. Loading therefore comes before open().
    v.LoadViewSettings(ini);
    EXPECT_EQ(v.Memo->font().pointSize(), 12);
    EXPECT_TRUE(v.Memo->font().bold());
    open(v, f);
    EXPECT_EQ(v.width(), 700);
    EXPECT_EQ(v.height(), 400);
    // The remembered search text comes up in the find dialog.
    v.SearchBtnClick();
    EXPECT_EQ(v.FindDialog->FindText(), QStringLiteral("needle"));
    // The new text is never searched for; having it in the find dialog when that closes is enough
    // for it to be remembered.
    v.FindDialog->SetFindText(QStringLiteral("other"));
    v.FindDialog->close();
    QFont font = v.Memo->font();
    font.setPointSize(14);
    font.setBold(false);
    font.setItalic(true);
    v.Memo->setFont(font);
    v.resize(650, 380);
    v.close();
  }
  const TMemIniFile r(ini);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("View"), QStringLiteral("Width"), 0), 650);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("View"), QStringLiteral("FontSize"), 0), 14);
  // The style is stored as bits: 1 was read as bold above, and italic alone is written as 2. The
  // default of -1 would show that the entry is missing.
  EXPECT_EQ(r.ReadInteger(QStringLiteral("View"), QStringLiteral("FontStyle"), -1), 2);
  EXPECT_EQ(r.ReadString(QStringLiteral("View"), QStringLiteral("SearchString"), QString()),
            QStringLiteral("other"));
  EXPECT_EQ(r.ReadString(QStringLiteral("View"), QStringLiteral("ExportPath"), QString()), dir);
}

// Prints through a real QPrinter into a PDF and examines the result with the poppler tools:
// pdfinfo counts the pages, pdftotext gives the text and pdftoppm an image. The test is skipped
// where the tools are not installed.
TEST(TextViewer, PrintToPdfRendersHeadersAndWrapsLongLines) {
  if (!haveProgram(QStringLiteral("pdftoppm")) || !haveProgram(QStringLiteral("pdftotext")))
    GTEST_SKIP() << "poppler-utils missing";
  const QString dir = makeTempDir();
  const QString f = dir + QStringLiteral("/print.log");
  QByteArray log = "Corvane - printed run\r\n";
  // The path is 153 characters long and has no blank, so it can only be divided at its separators.
  log += "  copied /home/user/Documents/" + QByteArray(30, 'a') + "/" + QByteArray(30, 'b') + "/" +
         QByteArray(30, 'c') + "/" + QByteArray(30, 'd') + "/file.txt\r\n";
  log += QByteArray(400, 'x') + "\r\n";  // no break point: cut where it fills the line
  for (int i = 0; i < 200; ++i) log += "line " + QByteArray::number(i) + "\r\n";
  writeFile(f, log);
  TShowTextDialog v;
  open(v, f);

  const QString pdf = dir + QStringLiteral("/out.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printIntoPdf(printer, pdf);
  ASSERT_TRUE(v.PrintLines(printer));

  const RunResult info = run(QStringLiteral("pdfinfo"), {pdf});
  ASSERT_EQ(info.exitCode, 0) << info.err.constData();
  const QRegularExpression pagesRe(QStringLiteral("Pages:\\s+(\\d+)"));
  // If the pattern does not match, the captured text is empty and converts to 0, which fails the
  // check below.
  const int pages = pagesRe.match(QString::fromUtf8(info.out)).captured(1).toInt();
  EXPECT_GE(pages, 3) << info.out.constData();

  // The option -layout keeps the printed lines as lines of text, which the search for "* " at
  // their start depends on. The final "-" sends the text to standard output.
  const RunResult txt =
      run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_EQ(txt.exitCode, 0);
  const QString t = QString::fromUtf8(txt.out);
  EXPECT_TRUE(t.contains(QStringLiteral("Page: 1")));
  // Every page has its header, numbered.
  EXPECT_EQ(t.count(QStringLiteral("Page: ")), pages);
  EXPECT_TRUE(t.contains(QStringLiteral("Page: %1").arg(pages)));
  EXPECT_TRUE(t.contains(QStringLiteral("File: ")));
  EXPECT_TRUE(t.contains(QStringLiteral("line 199")));
  // Wrapped parts continue on lines that begin with "* ": the first part is
  // cut after its last blank, the path (no blank left) after a separator.
  const QStringList lines = t.split(QLatin1Char('\n'));
  int continuations = 0;
  bool pathCutAtSeparator = false;
  for (int i = 0; i < lines.size(); ++i) {
    // The layout option indents the text by the page margin, so the blanks have to go before the
    // start of the line is compared.
    const QString l = lines.at(i).trimmed();
    if (l.startsWith(QStringLiteral("* "))) ++continuations;
    if (l.startsWith(QStringLiteral("* /home")) && l.endsWith(QLatin1Char('/')))
      pathCutAtSeparator = true;
  }
  EXPECT_GE(continuations, 3);
  EXPECT_TRUE(pathCutAtSeparator) << t.left(2000).toStdString();

  const RunResult png = run(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                             QStringLiteral("1"), pdf, dir + QStringLiteral("/page")});
  ASSERT_EQ(png.exitCode, 0) << png.err.constData();
  // pdftoppm pads the page number to the width of the page count, so this name holds while the
  // document has fewer than ten pages.
  QImage page(dir + QStringLiteral("/page-1.png"));
  ASSERT_FALSE(page.isNull());
  int dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 128) ++dark;
  EXPECT_GT(dark, 500) << "the page shows text";
  // Nothing is drawn into the left margin (20 mm = 39 pixels at 50 dpi).
  int inMargin = 0;
  // Looks at 30 of the 39 columns, which leaves some room for smoothed edges of the first letters.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < 30; ++x)
      if (qGray(page.pixel(x, y)) < 128) ++inMargin;
  EXPECT_EQ(inMargin, 0);
}

TEST(TextViewer, PrintingSelectedLinesOnly) {
  if (!haveProgram(QStringLiteral("pdftotext"))) GTEST_SKIP() << "poppler-utils missing";
  const QString dir = makeTempDir();
  const QString f = dir + QStringLiteral("/sel.log");
  writeFile(f, sampleLog());
  TShowTextDialog v;
  open(v, f);
  const QString pdf = dir + QStringLiteral("/sel.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printIntoPdf(printer, pdf);
  ASSERT_TRUE(v.PrintLines(printer, 3, 4));
  const QString t =
      QString::fromUtf8(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out);
  EXPECT_TRUE(t.contains(QStringLiteral("run 2")));
  EXPECT_TRUE(t.contains(QStringLiteral("b.txt")));
  EXPECT_FALSE(t.contains(QStringLiteral("run 1")));
  EXPECT_FALSE(t.contains(QStringLiteral("run 3")));
}

TEST(TextViewer, ExportedZipPassesUnzipAndHoldsTheText) {
  if (!haveProgram(QStringLiteral("unzip"))) GTEST_SKIP() << "unzip missing";
  const QString dir = makeTempDir();
  // The umlaut in the name tests how the archive encodes the name of its entry.
  const QString f = dir + QStringLiteral("/Backup \u00e4.log");
  QByteArray log;
  for (int i = 0; i < 2000; ++i) log += "Corvane - line " + QByteArray::number(i) + "\r\n";
  writeFile(f, log);
  TShowTextDialog v;
  open(v, f);

  // Through the button and its save dialog: the folder of the last export,
  // the file's name with ".zip".
  const QString outDir = dir + QStringLiteral("/out");
  QDir().mkpath(outDir);
  const QString zip = outDir + QStringLiteral("/export.zip");
  QString title, proposed;
  DialogDriver::OnNext<QFileDialog>([&](QFileDialog *d) {
    title = d->windowTitle();
    // The proposed name has to be read before selectFile() replaces it.
    proposed = d->selectedFiles().value(0);
    d->selectFile(zip);
    // QFileDialog makes accept() protected, but it is public in QDialog. As the function is
    // virtual, the call still runs the file dialog's own version.
    static_cast<QDialog *>(d)->accept();
  });
  v.ExportBtnClick();
  EXPECT_EQ(title, QStringLiteral("Save text file as zip archive"));
  EXPECT_TRUE(proposed.endsWith(QStringLiteral("/Backup \u00e4.zip"))) << proposed.toStdString();
  ASSERT_TRUE(QFile::exists(zip));

  // First unzip tests the archive with its checksums, then -p writes the entry unchanged to
  // standard output, where it must equal the log byte for byte.
  const RunResult t = run(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
  EXPECT_EQ(t.exitCode, 0) << t.out.constData() << t.err.constData();
  EXPECT_TRUE(t.out.contains("No errors detected")) << t.out.constData();
  const RunResult p = run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip});
  EXPECT_EQ(p.out, log);
  // The entry is named as the file, without its folder (Python reads the
  // name by the archive's own flags: UTF-8 or the OEM code page).
  const RunResult l = run(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"),
                           QStringLiteral("import sys, zipfile; "
                                          "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1])"
                                          ".namelist()[0].encode())"),
                           zip});
  EXPECT_EQ(QString::fromUtf8(l.out), QStringLiteral("Backup \u00e4.log")) << l.err.constData();

  // The next export starts in that folder.
  DialogDriver::OnNext<QFileDialog>([&](QFileDialog *d) {
    proposed = d->selectedFiles().value(0);
    // Cancelling is enough here, as only the proposed folder is of interest.
    d->reject();
  });
  v.ExportBtnClick();
  EXPECT_EQ(QFileInfo(proposed).absolutePath(), outDir);
}

// A failed export is reported twice: by the return value and by a message that names the archive.
TEST(TextViewer, ExportIntoAMissingFolderReportsTheError) {
  const QString dir = makeTempDir();
  const QString f = dir + QStringLiteral("/a.log");
  writeFile(f, "text\r\n");
  TShowTextDialog v;
  open(v, f);
  QString message;
  DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    message = DialogDriver::MessageText(box);
    DialogDriver::CloseBox(box);
  });
  EXPECT_FALSE(v.ExportToZip(dir + QStringLiteral("/no/such/folder/a.zip")));
  EXPECT_TRUE(message.contains(QStringLiteral("a.zip"))) << message.toStdString();
}

TEST(TextViewer, CodePageChosenFromThePickListReloadsAndStays) {
  const QString dir = makeTempDir();
  const QString f = dir + QStringLiteral("/cyr.log");
  writeFile(f, "\xCF\xF0\xE8\xE2\xE5\xF2\r\n");  // Windows-1251
  TShowTextDialog v;
  open(v, f);
  // CF F0 is no valid UTF-8, so detection settles on 1252 and shows the wrong letters. Only the
  // user can tell that the file is in 1251.
  EXPECT_EQ(v.StatusText(1), QStringLiteral("1252  (ANSI - Latin I)"));
  // The pick list does not block, so the test works on it directly after the click, without
  // DialogDriver.
  v.EncBtnClick();
  ASSERT_TRUE(v.ListSelectDialog->isVisible());
  EXPECT_EQ(v.ListSelectDialog->GetItem(0), QStringLiteral(" Automatic"));
  int row = -1;
  for (int i = 0; i < v.ListSelectDialog->Count(); ++i)
    if (v.ListSelectDialog->ItemNumber(i) == 1251) row = i;
  // Stops if 1251 is not in the list, because the row is used as an index below.
  ASSERT_GE(row, 0);
  QListWidget *lb = v.ListSelectDialog->lbSelect;
  // The click goes to a position within the visible part of the list, so the row has to be
  // scrolled into view first. One click both chooses the entry and closes the list.
  lb->scrollToItem(lb->item(row));
  QTest::mouseClick(lb->viewport(), Qt::LeftButton, Qt::NoModifier,
                    lb->visualItemRect(lb->item(row)).center());
  EXPECT_FALSE(v.ListSelectDialog->isVisible());
  EXPECT_EQ(v.CodePage(), 1251);
  EXPECT_EQ(memoText(v), QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442\n"));
  EXPECT_EQ(v.StatusText(1), QStringLiteral("1251  (ANSI - Cyrillic)"));
  v.close();
  // The user's choice outlives the caller's code page of the next call.
  open(v, f, -1, 0);
  EXPECT_EQ(v.CodePage(), 1251);
  EXPECT_EQ(memoText(v), QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442\n"));
}

TEST(TextViewer, OpenAnotherFileAndEscCloses) {
  const QString dir = makeTempDir();
  const QString a = dir + QStringLiteral("/a.log"), b = dir + QStringLiteral("/b.log");
  writeFile(a, "first\r\n");
  writeFile(b, "second\r\n");
  TShowTextDialog v;
  open(v, a);
  QString startDir;
  DialogDriver::OnNext<QFileDialog>([&](QFileDialog *d) {
    // The dialog starts in the folder of the file that is open.
    startDir = d->directory().absolutePath();
    d->selectFile(b);
    static_cast<QDialog *>(d)->accept();
  });
  v.OpenBtnClick();
  EXPECT_EQ(startDir, dir);
  EXPECT_EQ(memoText(v), QStringLiteral("second\n"));
  EXPECT_EQ(v.TextName, b);
  // The title given to Execute stays, and only the path in the brackets follows the new file.
  EXPECT_EQ(v.windowTitle(), QStringLiteral("Log [%1]").arg(b));
  QTest::keyClick(v.Memo, Qt::Key_Escape);
  EXPECT_FALSE(v.isVisible());
}

// Printing must leave the global ShowTextDialog null in either case, whether the file is missing
// or a viewer was open before the call.
TEST(TextViewer, PrintTextFileLeavesNoViewerBehind) {
  const QString dir = makeTempDir();
  const QString f = dir + QStringLiteral("/p.log");
  writeFile(f, "print me\r\n");
  PrintTextFile(dir + QStringLiteral("/missing.log"), defaultPrinter());
  EXPECT_EQ(ShowTextDialog, nullptr) << "nothing for a missing file";
  // An open viewer is closed and freed by printing.
  ShowPlainTextFile(QStringLiteral("Log"), f, QPoint(-1, 0), stShow, AllShowDlgButtons,
                    defaultPrinter(), true);
  ASSERT_NE(ShowTextDialog, nullptr);
  PrintTextFile(f, defaultPrinter());
  EXPECT_EQ(ShowTextDialog, nullptr);
}
