#include "StartDispatcher.h"

#include "Translation.h"

#include <cstdio>

namespace {

int NotBuilt(const char *Text) {
  std::fprintf(stderr, "%s\n", qPrintable(cvTranslate(Text)));
  return ExitCodeNotBuilt;
}

}  // namespace

int DispatchStart(const TStartOptions &O) {
  if (O.ProtTask) return NotBuilt(N_("Corvane: showing a log is not built yet."));
  if (O.CleanTask) return NotBuilt(N_("Corvane: the clean-up run is not built yet."));
  if (O.VerifyTask) return NotBuilt(N_("Corvane: the verify run is not built yet."));
  if (O.RestTask) return NotBuilt(N_("Corvane: the restore run is not built yet."));
  if (O.ForceTask || O.LogOffMode != dmNone || O.SuspendMode != smNone) return RunBatchBackup(O);
  if (O.StartTask) return NotBuilt(N_("Corvane: the automatic backups are not built yet."));
  return NotBuilt(
      N_("Corvane: the main window is not built yet. Batch runs are started with "
         "\"-force\" and task files."));
}
