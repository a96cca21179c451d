#pragma once

// What the editor's tests share: a task with two sources on disk, an editor
// opened for the user on it, and answers to its message boxes.

#include "BackupForm.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// A task with two sources on one drive, "<dir>/src/Documents" (a.txt and
// sub/b.txt) and "<dir>/src/Music" (c.mp3), written to
// "<dir>/Documents.buj" with the destination "<dir>/dest".
struct EditorFixture {
  EditorFixture();

  // An editor opened for the user on the task.
  void Open(TBackupForm &Form);

  QString Dir;
  QString TaskFile;
};

// Answers the next message box with the button Caption and keeps its text.
void AnswerNext(const QString &Caption, QString *Text = nullptr);
// Closes the next message box and keeps its text.
void CloseNext(QString *Text = nullptr);
// A key at the focused control of the editor.
void Key(TBackupForm &Form, Qt::Key K, Qt::KeyboardModifiers Mods = Qt::NoModifier);
