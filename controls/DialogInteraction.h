#pragma once

#include "UserInteraction.h"

#include <functional>

// Runs Call on the thread of the application object, waiting for it when
// this is another thread (a run on a thread of its own shows a window).
void OnGuiThread(const std::function<void()> &Call);

// The desktop's answers: a retry box for a missing medium, the password
// dialog, a yes/no box, error boxes (for a path at the mouse pointer) and
// the text window. Called from another thread (a run on a thread of its
// own), a call is handed to the thread of the application object and waits
// there for the answer.
class DialogInteraction : public UserInteraction {
 public:
  bool RetryMedium(const QString &Text) override;
  // A box with the buttons "Skip" and "Retry", and Cancel for closing it
  // without a choice.
  TVolumeAnswer AskMissingVolume(const QString &Caption, const QString &Text) override;
  bool AskPassword(const QString &Title, const QString &Prompt, QString &Password) override;
  // The dialog with the repeat field and the minimum length.
  bool AskNewPassword(const QString &Title, const QString &Prompt, int MinLength,
                      QString &Password) override;
  bool Confirm(const QString &Title, const QString &Question, bool Unattended) override;
  void ShowError(const QString &Title, const QString &Text) override;
  void ShowPathError(const QString &Text) override;
  void ShowText(const QString &Title, const QString &Text) override;
};
