#pragma once

// What became of one file at the destination, as the steps after its copy
// need it: nothing was to be done, it was copied, the destination was full,
// or a copy routine gave a result code (FileErrors.h: a warning, which
// still counts as a copy, an error or a stop). A value: no allocation.

#include "FileErrors.h"

class TCopyVerdict {
 public:
  // Nothing to copy: the copy at the destination is up to date.
  constexpr TCopyVerdict() = default;
  static constexpr TCopyVerdict Copied() { return TCopyVerdict(CopiedCode); }
  // The destination has no room for the file (a new medium may take it).
  static constexpr TCopyVerdict DestinationFull() { return TCopyVerdict(FullCode); }
  // The result of a copy routine: 0 is a copy, anything else its code.
  static constexpr TCopyVerdict Of(int CopyResult) {
    return CopyResult == 0 ? Copied() : TCopyVerdict(CopyResult);
  }

  constexpr bool IsUpToDate() const { return FCode == UpToDateCode; }
  constexpr bool IsCopied() const { return FCode == CopiedCode; }
  constexpr bool IsFull() const { return FCode == FullCode; }
  // A result code of the copy routines.
  constexpr bool HasCode() const { return FCode > FullCode; }
  // The code for the texts of FileErrors.h.
  constexpr int Code() const { return FCode; }
  constexpr int Number() const { return FCode & feNumberMask; }
  constexpr int Severity() const { return FCode & feSeverityMask; }
  // The file is not at the destination as it should be: an error, or the
  // copy was stopped.
  constexpr bool Failed() const {
    return Severity() == feError || Severity() == feError2 || Number() == feUserBreak;
  }
  constexpr bool Warned() const { return Severity() == feWarning; }

  friend constexpr bool operator==(TCopyVerdict, TCopyVerdict) = default;

 private:
  // The codes below every result code of the copy routines (which have a
  // severity, or are the user's stop).
  enum : int { UpToDateCode = 1, CopiedCode = 2, FullCode = 3 };
  constexpr explicit TCopyVerdict(int Code) : FCode(Code) {}
  int FCode = UpToDateCode;
};

// What the walk does after a verdict.
enum class TCopyNext {
  GoOn,          // the next file
  EndDirectory,  // the job stops: leave the directory
  CopyAgain,     // a new medium: the same file once more
};
