/*
 * Supplies the default answers of the interface and the shared object that stands in where nobody
 * can be asked.
 */
#include "UserInteraction.h"

#include <QtGlobal>

UserInteraction::~UserInteraction() = default;

// Password stays untouched, so a caller may use it only after true.
bool UserInteraction::AskNewPassword(const QString &, const QString &, int, QString &) {
  return false;
}

// This default never gives vaCancel; cancelling takes an override.
UserInteraction::TVolumeAnswer UserInteraction::AskMissingVolume(const QString &,
                                                                 const QString &Text) {
  return RetryMedium(Text) ? vaRetry : vaSkip;
}

namespace {

class NobodyToAsk final : public UserInteraction {
 public:
  bool RetryMedium(const QString &) override { return false; }
  bool AskPassword(const QString &, const QString &, QString &) override { return false; }
  bool Confirm(const QString &, const QString &, bool Unattended) override { return Unattended; }
  void ShowError(const QString &Title, const QString &Text) override {
    // The text is passed as an argument, never as the format, so a "%" in a path prints unchanged.
    if (Title.isEmpty())
      qWarning("%s", qUtf8Printable(Text));
    else
      qWarning("%s: %s", qUtf8Printable(Title), qUtf8Printable(Text));
  }
  void ShowPathError(const QString &Text) override { qWarning("%s", qUtf8Printable(Text)); }
  void ShowText(const QString &, const QString &) override {}
};

}  // namespace

UserInteraction &NoInteraction() {
  // Made at the first call and shared by all callers, which works across threads because it holds
  // no data.
  static NobodyToAsk nobody;
  return nobody;
}
