#pragma once

#include <QtGlobal>

// What the progress window needs of the program's main window: the taskbar
// progress of the program's button and three facts of the program run. The
// main window implements it; until there is one (and in programs without
// one) TMainFormServices itself serves, with the values of an ordinary run.

// States of the taskbar progress.
enum : quint32 {
  TBPF_NOPROGRESS = 0,
  TBPF_INDETERMINATE = 1,
  TBPF_NORMAL = 2,
  TBPF_ERROR = 4,
  TBPF_PAUSED = 8,
};

class TMainFormServices {
 public:
  virtual ~TMainFormServices();

  // The progress state and value of the program's taskbar button. The
  // desktops the suite runs on offer no such progress, so the default does
  // nothing.
  virtual void SetTaskBarState(quint32 State);
  virtual void UpdateTaskBar(quint32 Position, quint32 MaxValue);

  // The instance number of a parallel child run ("/xinst:"), 0 in an
  // ordinary run: the progress windows of child runs are tiled and do not
  // save their place.
  qint32 CvInstance = 0;
  // Set while the log-off backups run after the session was asked to end:
  // Cancel of a backup is ignored then.
  bool IdleBackup = false;
  // False with "/nosound": the final status plays no sound.
  bool SoundOn = true;
};
