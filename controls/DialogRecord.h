#pragma once

// Message boxes answered without being shown, for tests of whole programs.
//
// When CORVANE_DIALOG_LOG names a file (ActionRecord.h), the suite's message
// boxes are not shown: each is appended to that file as one JSON object
//   {"program":"CvStarter","type":"error","caption":"...","text":"...",
//    "buttons":["yes","no"],"answer":"no"}
// and answered at once. The answer is the next word of CORVANE_DIALOG_ANSWERS
// (a comma list such as "yes,no,retry", taken in order by the boxes of one
// process; a changed list starts again from its first word) when it names
// one of the box's buttons; otherwise (a word that names none is used up
// all the same) the box gets what Enter would give it (its default button),
// or what closing it gives when it has none. Nothing waits for a person, and the program can do
// nothing it could not do with someone pressing the buttons.

#include <QList>
#include <QString>

struct TDialogButton {
  QString Name;  // "yes", "no", "ok", "cancel", "retry", "close", ...
  int Result;    // the modal result it gives
};

// True when message boxes are recorded instead of shown.
bool DialogRecorded();

// Records a box that is not shown and gives its modal result. Type is
// "information", "warning", "error", "confirmation" or "custom"; Caption is
// the title the box would show; DefaultResult what Enter (or, without a
// default button, closing) would give.
int RecordDialog(const QString &Type, const QString &Caption, const QString &Text,
                 const QList<TDialogButton> &Buttons, int DefaultResult);
