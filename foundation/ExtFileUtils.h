#pragma once

// The description of one source file that the copy threads receive: its
// name, path, size, attributes and time stamps, and optionally a stream to
// read its contents from instead of the path (files on portable devices).

#include "FileUtils.h"
#include "IStreamApi.h"

#include <QString>
#include <memory>

struct TFileStreamData {
  std::shared_ptr<IStream> FileStream;  // empty when the file is read from its path
  uint32_t BufferSize = 0;              // block size for reading the stream

  void Reset();
};

struct TFileData {
  QString FileName;  // without path
  QString FullPath;  // set by the caller
  TFileStreamData StreamData;
  qint64 FileSize = 0;
  uint32_t FileAttr = faArchive;
  TFileTimestamps TimeStamps;

  // Names empty, size 0, attributes archive, time stamps and stream reset.
  void Reset();
};

// Resets Data, sets FileName to the name part of Path and looks Path up
// (links not followed): time stamps, size and attributes of the entry. True
// when it was found; FullPath is left to the caller.
bool FindFileData(const QString &Path, TFileData &Data);
