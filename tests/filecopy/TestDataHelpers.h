#pragma once

#include "TestEnv.h"

#include <QByteArray>
#include <QStringList>

// Reproducible test data for the format tests.

// N pseudo-random bytes from Seed (incompressible).
QByteArray RandomBytes(qsizetype n, quint32 seed);

// N bytes of numbered text lines (compressible).
QByteArray TextBytes(qsizetype n);

// Numbers as little-endian bytes, as the formats store them.
QByteArray Le16(quint16 v);
QByteArray Le32(quint32 v);
QByteArray Le64(quint64 v);

// Data as raw deflate (level 6, no zlib header) through TZCompressionStream.
QByteArray RawDeflate(const QByteArray &data);

// Runs aes_format.py, the independent Python reader and writer of the
// encrypted formats, with Password in its environment.
TestEnv::RunResult RunAesPeer(const QString &password, const QStringList &args);
