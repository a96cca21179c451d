// Fuzz target: the header readers of the single-file backup formats and of
// zip files (".gz"/".gze", ".enc", a zip local header, the zip end records)
// on any bytes. Each must end with a result, stay inside the data and never
// crash or leak (the sanitizers watch).

#include "ExtFileTools.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  QBuffer buffer;
  buffer.setData(reinterpret_cast<const char *>(Data), qsizetype(Size));
  buffer.open(QIODevice::ReadOnly);

  QString name;
  quint32 time = 0;
  int keyMode = 0;
  qint64 cSize = 0, uSize = 0;
  bool sizeInHeader = false;
  if (ReadGzStreamHeader(&buffer, name, time, keyMode, cSize, uSize, &sizeInHeader) == 0)
    (void)GzInflateLimit(cSize, uSize, sizeInHeader);
  buffer.seek(0);
  TGzFileInfo gz;
  (void)GetGzStreamInfo(&buffer, gz);

  buffer.seek(0);
  TEncFileHeader enc;
  (void)ReadEncStreamHeader(&buffer, keyMode, enc);

  buffer.seek(0);
  TZipFileInfo local;
  (void)ReadZipLocalHeader(&buffer, local);
  (void)ReadZipEndRecord(&buffer);
  return 0;
}
