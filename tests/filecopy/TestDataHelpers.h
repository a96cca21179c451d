#pragma once

#include <QByteArray>

// Reproducible test data for the format tests.

// N pseudo-random bytes from Seed (incompressible).
QByteArray RandomBytes(qsizetype n, quint32 seed);

// N bytes of numbered text lines (compressible).
QByteArray TextBytes(qsizetype n);
