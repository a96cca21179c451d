/*
 * Resets a program setting; zeroing Wait also clears epEnabled, leaving it disabled.
 */
#include "ExternalProg.h"

void ResetExternalProg(TExternalProg &Prog, qint32 ErrorLevel) {
  Prog.Command.clear();
  Prog.ErrorLevel = ErrorLevel;
  Prog.Wait = 0;
}
