#pragma once

// Backups of a small tree made by the engine (or by zip), verify tasks on
// them, and the damage the tests do to the source files afterwards.

#include "RestoreTestHelpers.h"
#include "VerifyRun.h"
#include "VerifyTask.h"

#include <QByteArray>
#include <QString>

extern const QByteArray VerifyPassword;

// a.txt, sub/b.bin (150 kB of noise), sub/empty.txt, sub/deep/c with blank.txt.
void MakeVerifyTree(const QString &Src);
constexpr int VerifyTreeFiles = 4;

// One byte of a.txt flipped, sub/b.bin cut short, sub/deep/c with blank.txt
// deleted: two differences and one missing reference.
void DamageSources(const QString &Src);

struct VerifyFixture : RestoreFixture {
  VerifyFixture();
  // Runs V in-process with the fixture's log (quiet unless given).
  TVerifyRunResult Verify(TInteraction Mode = iaQuiet);
  TVerifyRunResult Verify(TVerifyRunContext Context);
  TVerifyTask V;
};
