/*
 * Fills a TFileData record from a lookup of one directory entry; the record is reset first, so
 * after a failed lookup it holds only the name part of the path and nothing of an earlier file.
 */
#include "ExtFileUtils.h"

#include "LongPathFileUtils.h"

void TFileStreamData::Reset() {
  FileStream.reset();
  BufferSize = 0;
}

void TFileData::Reset() {
  FileName.clear();
  FullPath.clear();
  FileSize = 0;
  FileAttr = faArchive;
  TimeStamps.Reset();
  StreamData.Reset();
}

bool FindFileData(const QString &Path, TFileData &Data) {
  Data.Reset();
  Data.FileName = Path.mid(Path.lastIndexOf(u'/') + 1);
  TSearchRec sr;
  const bool found = FindFirstXL(Path, faAnyFile, sr) == 0;
  if (found) {
    Data.TimeStamps = FindDataToTimestamps(sr.FindData);
    Data.FileSize = sr.Size;
    Data.FileAttr = uint32_t(sr.Attr);
  }
  FindClose(sr);
  return found;
}
