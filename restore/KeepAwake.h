#pragma once

// The computer neither sleeps nor goes idle while a run's TKeepAwake lives
// (as far as logind lets it; the run goes on without).

#include <QString>

class TKeepAwake {
 public:
  explicit TKeepAwake(const QString &Why);
  ~TKeepAwake();
  TKeepAwake(const TKeepAwake &) = delete;
  TKeepAwake &operator=(const TKeepAwake &) = delete;

 private:
  bool FHeld = false;
};
