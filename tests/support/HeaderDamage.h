#pragma once

// The ways a packed backup file loses its header, for tables of cases: each
// leaves a file whose header cannot be read.

#include <QByteArray>

namespace TestEnv {

struct HeaderDamage {
  const char *Name;
  QByteArray (*Damage)(const QByteArray &);
};

inline const HeaderDamage HeaderDamages[] = {
    {"empty", [](const QByteArray &) { return QByteArray(); }},
    {"cut after 9 bytes", [](const QByteArray &B) { return B.left(9); }},
    {"signature overwritten", [](const QByteArray &B) { return QByteArray("XXXX") + B.mid(4); }}};

}  // namespace TestEnv
