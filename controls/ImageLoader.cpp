#include "ImageLoader.h"

#include "SvgIconList.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <private/qzipreader_p.h>

const char *const IconStyleNames[2] = {"none", "plain"};

namespace {

struct LoaderState {
  QString imageDir;
  uint8_t style = IconStyleNone;
  uint8_t source = IconSourceConfig;
};

LoaderState &loader() {
  static LoaderState s;
  return s;
}

}  // namespace

TZipImages::~TZipImages() = default;

TZipImages *TZipImageCollection::AddZipImages(const QString &AImgGroup, const QString &AZipName) {
  if (!QFileInfo::exists(AZipName)) return nullptr;
  auto item = std::make_unique<TZipImages>();
  item->ImgGroup = AImgGroup;
  QFile f(AZipName);
  if (f.open(QIODevice::ReadOnly)) item->FData = f.readAll();  // a read failure leaves Data empty
  if (!item->FData.isEmpty()) {
    item->FBuffer = std::make_unique<QBuffer>(&item->FData);
    item->FBuffer->open(QIODevice::ReadOnly);
    auto zip = std::make_unique<QZipReader>(item->FBuffer.get());
    // A file that is no zip archive is kept like an unreadable one.
    if (zip->isReadable() && zip->count() > 0 && zip->status() == QZipReader::NoError)
      item->FZipFile = std::move(zip);
  }
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

QZipReader *TZipImageCollection::GetZipFile(const QString &AImgGroup) const {
  for (const auto &item : FItems)
    if (item->ImgGroup.compare(AImgGroup, Qt::CaseInsensitive) == 0) return item->ZipFile();
  return nullptr;
}

TZipImageCollection &ZipImageCollection() {
  static TZipImageCollection c;
  return c;
}

QString ImageDir() { return loader().imageDir; }
uint8_t GetIconStyle() { return loader().style; }
uint8_t GetIconStyleSource() { return loader().source; }

void LoadSvgIcons(const QString &Group, const QList<TSvgIconList *> &Items) {
  if (GetIconStyle() == IconStyleNone) return;
  QZipReader *zip =
      ZipImageCollection().GetZipFile(Group.isEmpty() ? QStringLiteral("default") : Group);
  if (!zip) return;
  const QList<QZipReader::FileInfo> entries = zip->fileInfoList();
  for (TSvgIconList *list : Items) {
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      const QString entry = list->IconName(i) + QStringLiteral(".svg");
      bool present = false;
      for (const auto &e : entries)
        if (e.isFile && e.filePath == entry) present = true;  // exact name
      if (!present) continue;
      const QByteArray svg = zip->fileData(entry);
      if (!svg.isEmpty()) list->SetSvg(i, svg);
    }
  }
}

void LoadDefaultSvgIcons(const QList<TSvgIconList *> &Items) {
  LoadSvgIcons(QStringLiteral("default"), Items);
}
