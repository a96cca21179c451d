/*
 * Chooses the program's icon style and fills icon lists from zip archives held in memory.
 * LoadImageGroups has to run first: it records the image folder, settles the style from the
 * command line or a configuration file, and only then builds the archive names, which contain that
 * style. LoadSvgIcons later looks up a group's archive and hands matching entries to the lists by
 * icon name. Style and archives are shared by the whole program.
 */
#include "ImageLoader.h"

#include "IniFileUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "SvgIconList.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

const char *const IconStyleNames[2] = {"none", "plain"};

namespace {

struct LoaderState {
  QString imageDir;
  uint8_t style = IconStyleNone;
  uint8_t source = IconSourceConfig;
};

// A function-local static is built on first use, so the state is ready whenever the first caller
// asks for it.
LoaderState &loader() {
  static LoaderState s;
  return s;
}

}  // namespace

// --- TZipImageCollection

TZipImages::~TZipImages() = default;

TZipImages *TZipImageCollection::AddZipImages(const QString &AImgGroup, const QString &AZipName) {
  if (!QFileInfo::exists(AZipName)) return nullptr;
  auto item = std::make_unique<TZipImages>();
  item->ImgGroup = AImgGroup;
  QFile f(AZipName);
  if (f.open(QIODevice::ReadOnly)) item->FData = f.readAll();  // a read failure leaves Data empty
  if (!item->FData.isEmpty()) {
    // The reader keeps a pointer to FData instead of a copy. FData sits in the heap-allocated
    // item, so moving the unique_ptr into FItems leaves that address valid.
    auto zip = std::make_unique<TZipImageArchive>();
    // A file that is no zip archive is kept like an unreadable one.
    if (zip->Open(item->FData) && zip->Count() > 0) item->FZipFile = std::move(zip);
  }
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

const TZipImageArchive *TZipImageCollection::GetZipFile(const QString &AImgGroup) const {
  // Items stay in the order they were added, so a group added twice keeps answering with its first
  // archive, even when that one has no reader and the result is null.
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

void DetermineIconStyle(const QStringList &Args, const QString &ConfigFile,
                        const QString &ProgramConfigFile) {
  LoaderState &st = loader();
  st.source = IconSourceConfig;
  st.style = IconStyleNone;
  QString design;
  for (int i = 1; i < Args.size(); ++i) {
    QString name;
    if (!IsCommandLineOption(Args.at(i), &name)) continue;
    if (ReadOptionValue(name, QStringLiteral("design"))) design = name;
  }
  if (!design.isEmpty()) {
    st.source = IconSourceCommand;
    // The beginning of a style name is enough, in upper or lower case: "/design:PL" becomes "pl",
    // which "plain" starts with, so the style is 1. An unknown value matches nothing and leaves
    // style 0, still with the command line as its source.
    const QString v = design.toLower();
    for (uint8_t i = 0; i < 2; ++i)
      if (QLatin1String(IconStyleNames[i]).startsWith(v)) {
        st.style = i;
        break;
      }
    return;
  }
  for (const QString &file : {ConfigFile, ProgramConfigFile}) {
    if (file.isEmpty() || !QFileInfo::exists(file)) continue;
    try {
      TMemIniFile ini(file);
      if (!ini.ValueExists(QStringLiteral("Config"), QStringLiteral("IconStyle")))
        st.source = IconSourceAsk;
      const int v = ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("IconStyle"), 0);
      // A value without a style name keeps the built-in pictures.
      st.style = v == IconStylePlain ? IconStylePlain : IconStyleNone;
    } catch (const Exception &) {
      // An unreadable file gives the defaults.
    }
    return;
  }
}

// The style is part of the name, as in "default-plain.zip", so the result is right only after
// DetermineIconStyle has run.
QString ZipImageFileName(const QString &ImageDir, const QString &Group) {
  return JoinPath(MakeAbsolutePath(ProgramDir, ImageDir), Group) + QLatin1Char('-') +
         QLatin1String(IconStyleNames[GetIconStyle()]) + QStringLiteral(".zip");
}

void LoadImageGroups(const QString &ImageDir, const QStringList &Groups) {
  LoaderState &st = loader();
  st.imageDir = ImageDir;
  const QString programConfig =
      ConfigFileName.isEmpty() ? QString() : ProgramDir + QFileInfo(ConfigFileName).fileName();
  DetermineIconStyle(QCoreApplication::arguments(), ConfigFileName, programConfig);
  TZipImageCollection &c = ZipImageCollection();
  c.BeginUpdate();
  c.AddZipImages(QStringLiteral("default"), ZipImageFileName(ImageDir, QStringLiteral("default")));
  for (const QString &g : Groups) c.AddZipImages(g, ZipImageFileName(ImageDir, g));
  c.EndUpdate();
}

void LoadSvgIcons(const QString &Group, const QList<TSvgIconList *> &Items) {
  if (GetIconStyle() == IconStyleNone) return;
  const TZipImageArchive *zip =
      ZipImageCollection().GetZipFile(Group.isEmpty() ? QStringLiteral("default") : Group);
  if (!zip) return;
  for (TSvgIconList *list : Items) {
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      const QString entry = list->IconName(i) + QStringLiteral(".svg");  // exact name
      // An icon without an entry, or with one that cannot be read, keeps the picture the list
      // already has.
      if (!zip->Contains(entry)) continue;
      const QByteArray svg = zip->FileData(entry);
      if (!svg.isEmpty()) list->SetSvg(i, svg);
    }
  }
}

void LoadDefaultSvgIcons(const QList<TSvgIconList *> &Items) {
  LoadSvgIcons(QStringLiteral("default"), Items);
}
