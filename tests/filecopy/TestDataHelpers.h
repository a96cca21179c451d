#pragma once

#include "TestEnv.h"

#include <QByteArray>
#include <QStringList>

// Reproducible test data for the format tests.

// N pseudo-random bytes from Seed (incompressible).
QByteArray RandomBytes(qsizetype n, quint32 seed);

// N bytes of numbered text lines (compressible).
QByteArray TextBytes(qsizetype n);

// Runs aes_format.py, the independent Python reader and writer of the
// encrypted formats, with Password in its environment.
TestEnv::RunResult RunAesPeer(const QString &password, const QStringList &args);
