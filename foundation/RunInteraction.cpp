/*
 * Decides for each question or message of a run whether it goes to the dialogs or is settled on
 * the spot. A method first checks that dialogs were given and that the mode allows them, then
 * forwards the call; otherwise it returns a fixed answer, writes through Line, or does both.
 */
#include "RunInteraction.h"

#include "CvUtils.h"

#include <QFile>
#include <QMutexLocker>

RunInteraction::RunInteraction(TInteraction Mode, UserInteraction *Dialogs, QIODevice *Out)
    : FMode(Mode), FDialogs(Dialogs), FOut(Out) {
  if (!FOut) {
    auto file = std::make_unique<QFile>();
    // QFile does not close a handle it was given this way, so standard error stays open when
    // FOwnOut is destroyed.
    file->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    FOut = file.get();
    FOwnOut = std::move(file);
  }
}

// Defined here because the header only declares QIODevice, and unique_ptr needs the full type to
// delete it.
RunInteraction::~RunInteraction() = default;

bool RunInteraction::MayAsk() const { return FMode == iaPrompt || FMode == iaErrorPrompt; }

bool RunInteraction::MayPrompt() const { return IsErrorPromptMode(FMode); }

void RunInteraction::Line(const QString &Text) {
  QMutexLocker lock(&FOutLock);
  // The newline goes out in the same write as the text, so another thread using this object cannot
  // part them.
  FOut->write(Text.toUtf8() + '\n');
}

bool RunInteraction::RetryMedium(const QString &Text) {
  if (FDialogs && MayPrompt()) return FDialogs->RetryMedium(Text);
  Line(Text);
  return false;
}

UserInteraction::TVolumeAnswer RunInteraction::AskMissingVolume(const QString &Caption,
                                                                const QString &Text) {
  if (FDialogs && MayPrompt()) return FDialogs->AskMissingVolume(Caption, Text);
  Line(Text);
  return vaSkip;
}

bool RunInteraction::AskPassword(const QString &Title, const QString &Prompt, QString &Password) {
  if (FDialogs && MayAsk()) return FDialogs->AskPassword(Title, Prompt, Password);
  // No line is written, and Password stays as the caller left it.
  return false;
}

bool RunInteraction::AskNewPassword(const QString &Title, const QString &Prompt, int MinLength,
                                    QString &Password) {
  if (FDialogs && MayAsk()) return FDialogs->AskNewPassword(Title, Prompt, MinLength, Password);
  return false;
}

bool RunInteraction::Confirm(const QString &Title, const QString &Question, bool Unattended) {
  if (FDialogs && MayAsk()) return FDialogs->Confirm(Title, Question, Unattended);
  return Unattended;
}

void RunInteraction::ShowError(const QString &Title, const QString &Text) {
  if (FDialogs && MayPrompt()) return FDialogs->ShowError(Title, Text);
  // There is no check for a quiet mode here, unlike in ShowText. Title "Copy" and text "Disk full"
  // give "*** Copy: Disk full".
  Line(QStringLiteral("*** ") + (Title.isEmpty() ? Text : Title + QStringLiteral(": ") + Text));
}

void RunInteraction::ShowPathError(const QString &Text) {
  if (FDialogs && MayPrompt()) return FDialogs->ShowPathError(Text);
  Line(QStringLiteral("*** ") + Text);
}

void RunInteraction::ShowText(const QString &Title, const QString &Text) {
  if (FDialogs && MayAsk()) return FDialogs->ShowText(Title, Text);
  if (IsQuietMode(FMode)) return;
  if (!Title.isEmpty()) Line(Title);
  Line(Text);
}
