/*
 * Checks how the interaction mode of a run decides whether a question or message goes to the
 * dialogs, becomes a line of output or is dropped. A fake set of dialogs notes the kind of each
 * call that arrives, and a helper makes one call of each kind and returns the notes. The second
 * test runs without dialogs, where the written text and the answers given in place of a user are
 * what counts.
 */
#include "RunInteraction.h"

#include "FakeInteraction.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <ostream>

namespace {

// Dialogs that record which kind of call reached them and answer yes.
struct RecordingDialogs : FakeInteraction {
  // The handlers keep a pointer to this object, so it must stay where it was built and not be
  // copied. Those that have to answer return the result of Seen, which is true; the message
  // handlers ignore it.
  RecordingDialogs() {
    OnRetryMedium = [this](const QString &) { return Seen(QStringLiteral("medium")); };
    OnAskPassword = [this](const QString &, const QString &, QString &pwd) {
      pwd = QStringLiteral("secret");
      return Seen(QStringLiteral("password"));
    };
    OnConfirm = [this](const QString &, const QString &) {
      return Seen(QStringLiteral("confirm"));
    };
    OnShowError = [this](const QString &, const QString &) { Seen(QStringLiteral("error")); };
    OnShowPathError = [this](const QString &) { Seen(QStringLiteral("path")); };
    OnShowText = [this](const QString &, const QString &) { Seen(QStringLiteral("text")); };
  }
  bool Seen(const QString &Kind) {
    Calls << Kind;
    return true;
  }
  QStringList Calls;
};

// Every call once; the kinds that reached the dialogs.
QStringList CallsReachingDialogs(TInteraction Mode, QBuffer &Out) {
  RecordingDialogs dialogs;
  RunInteraction ui(Mode, &dialogs, &Out);
  QString pwd;
  ui.RetryMedium(QStringLiteral("Insert"));
  ui.AskPassword(QStringLiteral("T"), QStringLiteral("P"), pwd);
  ui.Confirm(QStringLiteral("T"), QStringLiteral("Q?"), false);
  ui.ShowError(QStringLiteral("T"), QStringLiteral("E"));
  ui.ShowPathError(QStringLiteral("P"));
  ui.ShowText(QStringLiteral("T"), QStringLiteral("X"));
  return dialogs.Calls;
}

}  // namespace

TEST(RunInteraction, TheModeDecidesWhatReachesTheDialogs) {
  const QStringList all = {QStringLiteral("medium"),  QStringLiteral("password"),
                           QStringLiteral("confirm"), QStringLiteral("error"),
                           QStringLiteral("path"),    QStringLiteral("text")};
  // In this mode messages about errors and the request for a medium still reach the dialogs, while
  // passwords, confirmations and texts do not.
  const QStringList prompts = {QStringLiteral("medium"), QStringLiteral("error"),
                               QStringLiteral("path")};
  const struct {
    TInteraction mode;
    QStringList reaching;
  } cases[] = {
      {iaPrompt, all}, {iaErrorPrompt, all}, {iaQuietError, prompts},
      {iaDelay, {}},   {iaQuiet, {}},        {iaNone, {}},
  };
  for (const auto &c : cases) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(CallsReachingDialogs(c.mode, out), c.reaching) << int(c.mode);
  }
}

TEST(RunInteraction, WithoutDialogsNobodyAnswersAndMessagesAreLines) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  RunInteraction ui(iaDelay, nullptr, &out);
  QString pwd;
  EXPECT_FALSE(ui.RetryMedium(QStringLiteral("Volume \"X\" not found!")));
  EXPECT_FALSE(ui.AskPassword(QStringLiteral("T"), QStringLiteral("P"), pwd));
  EXPECT_TRUE(pwd.isEmpty());
  // With nobody to ask, Confirm returns its third argument, so the caller chooses the answer for
  // an unattended run.
  EXPECT_TRUE(ui.Confirm(QStringLiteral("T"), QStringLiteral("Replace?"), true));
  EXPECT_FALSE(ui.Confirm(QStringLiteral("T"), QStringLiteral("Replace?"), false));
  ui.ShowError(QStringLiteral("Mail"), QStringLiteral("No server"));
  ui.ShowPathError(QStringLiteral("No volume name"));
  ui.ShowText(QString(), QStringLiteral("output"));
  // The password request and the two confirmations leave no line. Errors are marked with asterisks
  // and have the title in front if there is one, while the text is written as it is.
  EXPECT_EQ(QString::fromUtf8(out.data()),
            QStringLiteral("Volume \"X\" not found!\n*** Mail: No server\n*** No volume name\n"
                           "output\n"));

  // A quiet run writes no program output.
  QBuffer quietOut;
  quietOut.open(QIODevice::WriteOnly);
  RunInteraction quiet(iaQuiet, nullptr, &quietOut);
  quiet.ShowText(QString(), QStringLiteral("output"));
  EXPECT_TRUE(quietOut.data().isEmpty());
}
