#pragma once

#include "BackupConsts.h"
#include "UserInteraction.h"

#include <QMutex>
#include <memory>

class QIODevice;

// The interaction of one run, by the run's interaction mode. Questions
// (confirmations, passwords, the output of a program to read) go to Dialogs
// only in the modes that let a run ask (iaPrompt, iaErrorPrompt); medium
// prompts and error boxes also with iaQuietError. Everything else is
// answered here as nobody can answer it: a medium counts as not inserted, a
// password as not given, a confirmation as its unattended answer; errors
// and medium prompts are written to Out as lines, and a program's output
// too unless the mode is quiet.
//
// Without Dialogs it is the implementation of batch runs without a display.
// Each run gets its own; several runs may share one Out (each line is
// written in one piece).
class RunInteraction : public UserInteraction {
 public:
  // Dialogs and Out are not owned; Out nullptr writes to standard error.
  explicit RunInteraction(TInteraction Mode, UserInteraction *Dialogs = nullptr,
                          QIODevice *Out = nullptr);
  ~RunInteraction() override;

  TInteraction Mode() const { return FMode; }
  // The mode lets the run ask questions (iaPrompt, iaErrorPrompt).
  bool MayAsk() const;
  // The mode lets the run show medium prompts and error boxes (MayAsk or
  // iaQuietError).
  bool MayPrompt() const;

  bool RetryMedium(const QString &Text) override;
  TVolumeAnswer AskMissingVolume(const QString &Caption, const QString &Text) override;
  bool AskPassword(const QString &Title, const QString &Prompt, QString &Password) override;
  bool AskNewPassword(const QString &Title, const QString &Prompt, int MinLength,
                      QString &Password) override;
  bool Confirm(const QString &Title, const QString &Question, bool Unattended) override;
  void ShowError(const QString &Title, const QString &Text) override;
  void ShowPathError(const QString &Text) override;
  void ShowText(const QString &Title, const QString &Text) override;

 private:
  void Line(const QString &Text);

  TInteraction FMode;
  UserInteraction *FDialogs;
  std::unique_ptr<QIODevice> FOwnOut;
  QIODevice *FOut;
  QMutex FOutLock;
};
