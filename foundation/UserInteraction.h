#pragma once

// How a run, or a helper it calls, reaches the user: the few questions and
// messages that the headless code may have for a person, and nothing else.
// Whoever starts a run passes one in, as it passes the progress sink; the
// helpers take it as a pointer, and a null pointer means that nobody can be
// asked: a medium counts as not inserted, a password as not given, a
// confirmation as its unattended answer; errors go to the program's warning
// output and texts are dropped.
//
// The desktop's implementation (DialogInteraction, in controls/) shows
// message boxes and dialogs; RunInteraction answers by a run's interaction
// mode and writes to a console. A run on a thread of its own may call its
// interaction from that thread: the desktop's implementation hands the call
// to the GUI thread and waits for the answer.

#include <QString>

class UserInteraction {
 public:
  virtual ~UserInteraction();

  // Text ("Volume "x" not found! Please insert medium!") asks to insert a
  // medium; true: look again.
  virtual bool RetryMedium(const QString &Text) = 0;
  // The box of a source volume that is not there (Caption "Backup of
  // <folder>", Text "Volume ... not found! Please insert medium!") with the
  // buttons "Skip" and "Retry": Retry looks again, Skip leaves the entry
  // out, and closing the box without a choice cancels the run. By default
  // the answer of RetryMedium: Retry, or else Skip.
  enum TVolumeAnswer { vaRetry, vaSkip, vaCancel };
  virtual TVolumeAnswer AskMissingVolume(const QString &Caption, const QString &Text);
  // A password (for a network connection); true with Password filled on OK.
  virtual bool AskPassword(const QString &Title, const QString &Prompt, QString &Password) = 0;
  // A new password that something is to be encrypted with: typed twice,
  // the two equal and either empty or at least MinLength characters long
  // (a typo would make data nobody can read). True with Password filled on
  // OK; nobody to ask gives false.
  virtual bool AskNewPassword(const QString &Title, const QString &Prompt, int MinLength,
                              QString &Password);
  // A yes/no question before something is replaced or deleted; Unattended
  // is the answer where nobody can be asked.
  virtual bool Confirm(const QString &Title, const QString &Question, bool Unattended) = 0;
  // An error in a message box.
  virtual void ShowError(const QString &Title, const QString &Text) = 0;
  // An error about a path the user entered, shown where the user looks (at
  // the mouse pointer).
  virtual void ShowPathError(const QString &Text) = 0;
  // A longer text to read (the output of a program).
  virtual void ShowText(const QString &Title, const QString &Text) = 0;
};

// The answers where nobody can be asked (see above); stateless.
UserInteraction &NoInteraction();
// Ui, or NoInteraction() for a null Ui.
inline UserInteraction &InteractionOf(UserInteraction *Ui) { return Ui ? *Ui : NoInteraction(); }
