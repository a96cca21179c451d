#include "StartDispatcher.h"

#include "Translation.h"

#include <cstdio>

// The backup engine takes the run over from here.
int RunBatchBackup(const TStartOptions &) {
  std::fprintf(stderr, "%s\n",
               qPrintable(_("Corvane: the backup run is not built yet; no backup was made.")));
  return ExitCodeNotBuilt;
}
