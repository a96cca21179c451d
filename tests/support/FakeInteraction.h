/*
 * Each override looks at its own std::function member and either calls it or passes the arguments
 * to a temporary NoInteraction, so a test sets just the hooks it expects to need. The member is
 * looked at anew on each call, so hooks may be replaced between calls. What a hook returns or
 * writes into the Password reference goes straight back to the code under test.
 */
#pragma once

// A UserInteraction for tests: every call is answered by its hook, or as
// nobody would answer it when the hook is empty.

#include "UserInteraction.h"

#include <functional>

class FakeInteraction : public UserInteraction {
 public:
  std::function<bool(const QString &Text)> OnRetryMedium;
  std::function<bool(const QString &Title, const QString &Prompt, QString &Password)> OnAskPassword;
  std::function<bool(const QString &Title, const QString &Prompt, int MinLength, QString &Password)>
      OnAskNewPassword;
  std::function<bool(const QString &Title, const QString &Question)> OnConfirm;
  std::function<void(const QString &Title, const QString &Text)> OnShowError;
  std::function<void(const QString &Text)> OnShowPathError;
  std::function<void(const QString &Title, const QString &Text)> OnShowText;

  bool RetryMedium(const QString &Text) override {
    return OnRetryMedium ? OnRetryMedium(Text) : NoInteraction().RetryMedium(Text);
  }
  bool AskPassword(const QString &Title, const QString &Prompt, QString &Password) override {
    return OnAskPassword ? OnAskPassword(Title, Prompt, Password)
                         : NoInteraction().AskPassword(Title, Prompt, Password);
  }
  bool AskNewPassword(const QString &Title, const QString &Prompt, int MinLength,
                      QString &Password) override {
    return OnAskNewPassword ? OnAskNewPassword(Title, Prompt, MinLength, Password)
                            : NoInteraction().AskNewPassword(Title, Prompt, MinLength, Password);
  }
  // The hook is not told Unattended: a test with OnConfirm set cannot see that value, which goes
  // on only to NoInteraction.
  bool Confirm(const QString &Title, const QString &Question, bool Unattended) override {
    return OnConfirm ? OnConfirm(Title, Question)
                     : NoInteraction().Confirm(Title, Question, Unattended);
  }
  void ShowError(const QString &Title, const QString &Text) override {
    // Both arms are void, as the conditional operator demands here; a hook type with a result
    // would not compile in this form.
    OnShowError ? OnShowError(Title, Text) : NoInteraction().ShowError(Title, Text);
  }
  void ShowPathError(const QString &Text) override {
    OnShowPathError ? OnShowPathError(Text) : NoInteraction().ShowPathError(Text);
  }
  void ShowText(const QString &Title, const QString &Text) override {
    OnShowText ? OnShowText(Title, Text) : NoInteraction().ShowText(Title, Text);
  }
};
