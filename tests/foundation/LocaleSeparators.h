#pragma once

#include "ExtSysUtils.h"

// Makes Dec and Thousands the locale's separators for the lifetime of the
// object, so that tests of locale-dependent texts do not depend on the
// machine's locale.
class LocaleSeparators {
 public:
  LocaleSeparators(const char *Dec, const char *Thousands) : FSaved(LocaleFormatSettings()) {
    SetLocaleFormatSettings({Dec, Thousands});
  }
  ~LocaleSeparators() { SetLocaleFormatSettings(FSaved); }
  LocaleSeparators(const LocaleSeparators &) = delete;
  LocaleSeparators &operator=(const LocaleSeparators &) = delete;

 private:
  TFormatSettings FSaved;
};
