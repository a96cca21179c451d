#pragma once

// The start every windowed companion makes in its main() before its window:
// the program folder of the build (icons), its language and icon groups,
// and its arguments, with "-dark" for the dark look.

#include "LayoutTestSupport.h"
#include "ProgramStart.h"

#include <QStringList>

namespace LayoutTest {

inline QStringList CompanionStart(bool Dark, QStringList Args = {},
                                  const QStringList &IconGroups = {QStringLiteral("dialogs")}) {
  UseBuildProgramDir();
  if (Dark) Args << QStringLiteral("-dark");
  InitCompanionProgram(Args, IconGroups);
  return Args;
}

}  // namespace LayoutTest
