#pragma once

#include "Exception.h"

#include <QChar>
#include <QRegularExpression>
#include <QString>

// A name filter: a list of wildcard masks or one regular expression (PCRE),
// which includes or excludes what it matches, or is off. Callers store a
// filter as three values and set them back in the order Regular, Mode, Filter.

enum TFilterMode { fmOff = 0, fmInclude = 1, fmExclude = 2 };

class EFilterError : public Exception {
 public:
  using Exception::Exception;
};

class TTextFilter {
 public:
  // AIgnoreCase makes regular expressions case-insensitive (every caller
  // passes true; masks always ignore the case of a to z).
  explicit TTextFilter(bool AIsFileFilter = false, bool AIgnoreCase = true);

  // Mask list "*", mode fmOff, no regular expression.
  void Reset();
  // Copies Regular, Mode, the filter text (mask list and expression) and the
  // separator; the file-filter flag stays as constructed.
  void Assign(const TTextFilter &AFilter);

  // The expression when Regular is set, else the mask list.
  QString Filter() const;
  // Checks and stores Value. An invalid value leaves a filter that matches
  // everything ("." or "*") and raises EFilterError; ErrorText() keeps the
  // message until a valid filter is set, so that a caller that loaded the
  // filter from a file can still tell that it is broken.
  void SetFilter(const QString &Value);

  TFilterMode Mode() const { return FMode; }
  void SetMode(TFilterMode AMode) { FMode = AMode; }
  bool Regular() const { return FRegExp; }
  void SetRegular(bool ARegular) { FRegExp = ARegular; }
  QChar Separator() const { return FSep; }
  void SetSeparator(QChar ASep) { FSep = ASep; }
  bool IsFileFilter() const { return FIsFileFilter; }
  // "." for a regular expression, else "*".
  QString MatchAll() const;

  // Empty while the filter text is valid; the message of the rejected text
  // otherwise ("Illegal mask!" or "Illegal regular expression!").
  QString ErrorText() const { return FError; }
  bool IsValid() const { return FError.isEmpty(); }

  bool MatchesFilter(const QString &AText) const;

  // One wildcard mask against a text: "*", "?", sets "[a-z]" and "[!...]",
  // a to z compared regardless of case. False in *Valid (when given) for a
  // mask with "[" but no "]"; such a mask matches nothing.
  static bool MatchesMask(const QString &AText, const QString &AMask, bool *Valid = nullptr);

 private:
  QRegularExpression FRegEx;
  bool FRegExp = false;
  bool FIsFileFilter = false;
  TFilterMode FMode = fmOff;
  QString FMask;
  QChar FSep = QLatin1Char('|');
  QString FError;
};
