/*
 * Checks the mode in which message boxes are not shown but written to a file and answered from a
 * script. RecordedDialogs switches it on through two environment variables, the tests call the
 * usual message functions, and Records reads back one JSON object per box in call order. An answer
 * comes from the next word of the script, or from the box's default when no usable word is left.
 */
#include "DialogRecord.h"

#include "CompanionHarness.h"
#include "MsgDialogs.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>

namespace {

// Message boxes recorded into a fresh file, with Answers scripted, while the
// object lives.
class RecordedDialogs {
 public:
  // The file lies in a new temporary folder, so it holds only the boxes of this object. The
  // environment belongs to the whole process, so only one such object should live at a time.
  explicit RecordedDialogs(const QString &Answers = {})
      : FFile(TestEnv::makeTempDir(QStringLiteral("dialogs")) + QStringLiteral("/d.jsonl")) {
    qputenv("CORVANE_DIALOG_LOG", QFile::encodeName(FFile));
    qputenv("CORVANE_DIALOG_ANSWERS", Answers.toUtf8());
  }
  ~RecordedDialogs() {
    // Unsetting both variables keeps the recording from reaching into the tests that run later.
    qunsetenv("CORVANE_DIALOG_LOG");
    qunsetenv("CORVANE_DIALOG_ANSWERS");
  }
  QList<QJsonObject> Records() const { return CompanionHarness::ReadJsonLines(FFile); }

 private:
  QString FFile;
};

// A missing "buttons" entry gives an empty list, which then fails the comparison.
QStringList Buttons(const QJsonObject &Record) {
  return Record.value(QLatin1String("buttons")).toVariant().toStringList();
}

}  // namespace

TEST(DialogRecord, BoxesAreRecordedAndGetTheirDefaultWithoutAScript) {
  RecordedDialogs dialogs;
  EXPECT_TRUE(DialogRecorded());
  // The part before "|" becomes the caption and the rest the text. The only button is recorded as
  // "close", while the caller gets mrCancel.
  EXPECT_EQ(ShowErrorMsg(QStringLiteral("CvStarter|Group \"x\" not found!")), mrCancel);
  EXPECT_TRUE(ConfirmMsg(QStringLiteral("Delete?")));  // default Yes
  EXPECT_FALSE(ConfirmMsgAt({-1, -1}, QStringLiteral("Delete?"), mbNo));
  EXPECT_EQ(ConfirmYesNoMsgAt({-1, -1}, QStringLiteral("Save?"), mbCancel), mrCancel);
  EXPECT_EQ(ShowPosMessageDialog(QStringLiteral("Title"), QStringLiteral("Text"), mtWarning,
                                 MsgDlgButton(mbYes) | MsgDlgButton(mbNo), mbNo, {-1, -1}, 0,
                                 dmActiveForm),
            mrNo);
  // Without a default button: what closing the box gives.
  EXPECT_EQ(ShowPosMessageDialog(QString(), QStringLiteral("Text"), mtConfirmation,
                                 MsgDlgButton(mbYes) | MsgDlgButton(mbNo), mbHelp, {-1, -1}, 0,
                                 dmActiveForm),
            mrNo);
  // No window may have appeared: the answers have to come without any event loop or user.
  for (const QWidget *w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());

  const QList<QJsonObject> r = dialogs.Records();
  // Six calls were made, so r[0] to r[5] match them in order. ASSERT_EQ stops here if one is
  // missing, before an index runs past the end.
  ASSERT_EQ(r.size(), 6);
  EXPECT_EQ(r[0].value(QLatin1String("type")).toString(), QStringLiteral("error"));
  EXPECT_EQ(r[0].value(QLatin1String("caption")).toString(), QStringLiteral("CvStarter"));
  EXPECT_EQ(r[0].value(QLatin1String("text")).toString(), QStringLiteral("Group \"x\" not found!"));
  EXPECT_EQ(Buttons(r[0]), QStringList{QStringLiteral("close")});
  EXPECT_EQ(r[0].value(QLatin1String("answer")).toString(), QStringLiteral("close"));
  EXPECT_EQ(r[1].value(QLatin1String("type")).toString(), QStringLiteral("confirmation"));
  EXPECT_EQ(r[1].value(QLatin1String("caption")).toString(), QStringLiteral("Confirm"));
  EXPECT_EQ(Buttons(r[1]), (QStringList{QStringLiteral("yes"), QStringLiteral("no")}));
  EXPECT_EQ(r[1].value(QLatin1String("answer")).toString(), QStringLiteral("yes"));
  EXPECT_EQ(r[2].value(QLatin1String("answer")).toString(), QStringLiteral("no"));
  EXPECT_EQ(Buttons(r[3]),
            (QStringList{QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("cancel")}));
  EXPECT_EQ(r[4].value(QLatin1String("type")).toString(), QStringLiteral("warning"));
  EXPECT_EQ(r[4].value(QLatin1String("caption")).toString(), QStringLiteral("Title"));
  EXPECT_EQ(r[4].value(QLatin1String("answer")).toString(), QStringLiteral("no"));
}

TEST(DialogRecord, ScriptedAnswersAreTakenInOrder) {
  // Four words serve the first four boxes. "bogus" matches no button but still uses up its turn,
  // so the fourth box gets its default Cancel and the fifth finds the script at its end.
  RecordedDialogs dialogs(QStringLiteral("no,retry,Yes,bogus"));
  EXPECT_FALSE(ConfirmMsg(QStringLiteral("1")));                           // "no"
  EXPECT_TRUE(ConfirmRetryMsg(QStringLiteral("2")));                       // "retry"
  // The default is No, so a true result can only come from the script.
  EXPECT_TRUE(ConfirmMsgAt({-1, -1}, QStringLiteral("3"), mbNo));          // "yes", any case
  EXPECT_EQ(ShowPosMessageDialog(QString(), QStringLiteral("4"), mtError,  // "bogus": the default
                                 MsgDlgButton(mbOK) | MsgDlgButton(mbCancel), mbCancel, {-1, -1}, 0,
                                 dmActiveForm),
            mrCancel);
  EXPECT_FALSE(ConfirmMsgAt({-1, -1}, QStringLiteral("5"), mbNo));  // past the script: the default
  QStringList answers;
  for (const QJsonObject &r : dialogs.Records())
    answers << r.value(QLatin1String("answer")).toString();
  EXPECT_EQ(answers,
            (QStringList{QStringLiteral("no"), QStringLiteral("retry"), QStringLiteral("yes"),
                         QStringLiteral("cancel"), QStringLiteral("no")}));
  // A new script starts from its first word.
  qputenv("CORVANE_DIALOG_ANSWERS", "yes");
  // Four words of the old script were used up, so the single "yes" is found only if the position
  // went back to the start with the new text.
  EXPECT_TRUE(ConfirmMsgAt({-1, -1}, QStringLiteral("6"), mbNo));
}
