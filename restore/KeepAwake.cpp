/*
 * Ties a sleep and idle inhibitor to an object's lifetime, keyed by its address and released if
 * held.
 */
#include "KeepAwake.h"

#include "Power.h"

#include <cstdint>

TKeepAwake::TKeepAwake(const QString &Why) {
  FHeld = TakeInhibitor(reinterpret_cast<uintptr_t>(this), QStringLiteral("sleep:idle"),
                        QStringLiteral("Corvane"), Why, TInhibitMode::Block);
}

TKeepAwake::~TKeepAwake() {
  if (FHeld) ReleaseInhibitor(reinterpret_cast<uintptr_t>(this));
}
