/*
 * Keeps scan results as pairs of a display string and a heap-held entry, reached by index. The
 * AddItem and AddAndSelectItem overloads and AddError differ in the entry they build; Append then
 * takes ownership and returns the new index. Later calls check that index with Valid before they
 * touch an entry. Sorting and removal shift entries, so an index kept from before may then name
 * another one.
 */
#include "CvFileList.h"

#include <algorithm>

namespace {

// Without a slash lastIndexOf gives -1, so the whole string is taken; for "a/b.txt" it gives 1 and
// the part from 2, "b.txt", remains. A trailing slash gives an empty name.
QString NamePart(const QString &Dest) { return Dest.mid(Dest.lastIndexOf(u'/') + 1); }

// The time 0 of an error line: the first day of the date-time count.
QDateTime ZeroTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC); }

// An invalid time sorts before every valid one.
bool Earlier(const QDateTime &A, const QDateTime &B) {
  // Tested first so that two invalid times count as equal: std::stable_sort needs a comparison in
  // which no entry sorts before itself.
  if (!B.isValid()) return false;
  if (!A.isValid()) return true;
  return A < B;
}

}  // namespace

bool IsFileEntry(TFileType AType) { return AType == ftFile || AType == ftLink; }

bool IsDirEntry(TFileType AType, bool WithEmpty) {
  return AType == ftDir || (WithEmpty && AType == ftEmpty);
}

TFileTransferInfo::TFileTransferInfo(TFileType AType, const QString &ASource, const QString &ADest,
                                     const QDateTime &ATmSt, quint32 AAttr, qint32 AIndex,
                                     qint64 AUSize, qint64 AFSize, bool AComp, bool AZip, bool AEnc,
                                     bool ASel)
    : TFileTransferInfo(AType, ASource, ADest, ATmSt, AFSize, AAttr) {
  // Set in the body because a delegating constructor can have no other member initialisers; the
  // shorter constructor has already mapped ftZipFile.
  DirIndex = AIndex;
  USize = AUSize;
  Compressed = AComp;
  ZipCompressed = AZip;
  Encrypted = AEnc;
  IsSelected = ASel;
}

TFileTransferInfo::TFileTransferInfo(TFileType AType, const QString &ASource, const QString &ADest,
                                     const QDateTime &ATmSt, qint64 AFSize, quint32 AAttr)
    : FType(AType == ftZipFile ? ftFile : AType),
      FromZip(AType == ftZipFile),
      FName(NamePart(ADest)),
      FSource(ASource),
      FDest(ADest),
      FTimeStamp(ATmSt),
      FAttr(AAttr),
      FSize(AFSize) {}

std::unique_ptr<TFileTransferInfo> TFileTransferInfo::CreateAndSelect(TFileType AType,
                                                                      const QString &ASource,
                                                                      const QString &ADest,
                                                                      const QDateTime &ATmSt,
                                                                      quint32 AAttr) {
  auto info = std::make_unique<TFileTransferInfo>(AType, ASource, ADest, ATmSt, 0, AAttr);
  info->IsSelected = true;
  return info;
}

std::unique_ptr<TFileTransferInfo> TFileTransferInfo::CreateAndSelect(
    TFileType AType, const QString &ASource, const QString &ADest, const QDateTime &ATmSt,
    qint64 AFSize, quint32 AAttr, bool AComp) {
  auto info = std::make_unique<TFileTransferInfo>(AType, ASource, ADest, ATmSt, AFSize, AAttr);
  info->Compressed = AComp;
  info->IsSelected = true;
  return info;
}

// NoItem is made once here so that GetFileTransferInfo has an object to return for any index.
TFileTransferList::TFileTransferList()
    : NoItem(std::make_unique<TFileTransferInfo>(ftNone, QString(), QString(),
                                                 QDateTime::currentDateTime(), 0, 0)) {}

TFileTransferList::~TFileTransferList() = default;

QString TFileTransferList::Strings(int Index) const {
  return Valid(Index) ? FItems[size_t(Index)].Name : QString();
}

void TFileTransferList::SetStrings(int Index, const QString &S) {
  if (Valid(Index)) FItems[size_t(Index)].Name = S;
}

int TFileTransferList::Append(const QString &AName, std::unique_ptr<TFileTransferInfo> Info) {
  // The display string is mostly the name itself: one copy serves both.
  if (Info->FName == AName) Info->FName = AName;
  // Info is empty after the move; from here on the entry belongs to FItems.
  FItems.push_back({AName, std::move(Info)});
  return Count() - 1;
}

int TFileTransferList::AddItem(const QString &AName, TFileType AType, const QString &ASource,
                               const QString &ADest, const QDateTime &ATmSt, quint32 AAttr,
                               qint32 AIndex, qint64 AUSize, qint64 AFSize, bool AComp, bool AZip,
                               bool AEnc, bool ASel) {
  return Append(AName,
                std::make_unique<TFileTransferInfo>(AType, ASource, ADest, ATmSt, AAttr, AIndex,
                                                    AUSize, AFSize, AComp, AZip, AEnc, ASel));
}

int TFileTransferList::AddItem(const QString &AName, TFileType AType, const QString &ASource,
                               const QString &ADest, const QDateTime &ATmSt, quint32 AAttr) {
  return Append(AName, std::make_unique<TFileTransferInfo>(AType, ASource, ADest, ATmSt, 0, AAttr));
}

// This overload and the one above both take six arguments; the fourth, a time here and a QString
// there, selects between them. Without a destination FName is empty too.
int TFileTransferList::AddItem(const QString &AName, TFileType AType, const QString &ASource,
                               const QDateTime &ATmSt, qint64 AFSize, quint32 AAttr) {
  return Append(
      AName, std::make_unique<TFileTransferInfo>(AType, ASource, QString(), ATmSt, AFSize, AAttr));
}

int TFileTransferList::AddError(const QString &AMsg) {
  return Append(
      AMsg, std::make_unique<TFileTransferInfo>(ftError, QString(), QString(), ZeroTime(), 0, 0));
}

int TFileTransferList::AddAndSelectItem(const QString &AName, TFileType AType,
                                        const QString &ASource, const QString &ADest,
                                        const QDateTime &ATmSt, quint32 AAttr) {
  return Append(AName, TFileTransferInfo::CreateAndSelect(AType, ASource, ADest, ATmSt, AAttr));
}

int TFileTransferList::AddAndSelectItem(const QString &AName, TFileType AType,
                                        const QString &ASource, const QString &ADest,
                                        const QDateTime &ATmSt, qint64 AFSize, quint32 AAttr,
                                        bool AComp) {
  return Append(AName, TFileTransferInfo::CreateAndSelect(AType, ASource, ADest, ATmSt, AFSize,
                                                          AAttr, AComp));
}

void TFileTransferList::UpdateItem(int FIndex, const QString &ASource, const QDateTime &ATmSt,
                                   quint32 AAttr, qint32 AIndex, qint64 AUSize, qint64 AFSize,
                                   bool AComp, bool AZip, bool AEnc) {
  if (!Valid(FIndex)) return;
  TFileTransferInfo &info = *FItems[size_t(FIndex)].Info;
  // An invalid ATmSt never passes, while an entry whose own time is invalid gives way to any valid
  // one.
  if (!Earlier(info.FTimeStamp, ATmSt)) return;
  info.FSource = ASource;
  info.FTimeStamp = ATmSt;
  info.FAttr = AAttr;
  info.DirIndex = AIndex;
  info.USize = AUSize;
  info.FSize = AFSize;
  info.Compressed = AComp;
  info.ZipCompressed = AZip;
  info.Encrypted = AEnc;
}

void TFileTransferList::SetError(int FIndex, const QString &AMsg) {
  if (!Valid(FIndex)) return;
  // Only the type and the text change: selection, paths, time and sizes stay, so the lookups by
  // path still find the entry.
  FItems[size_t(FIndex)].Info->FType = ftError;
  FItems[size_t(FIndex)].Name = AMsg;
}

void TFileTransferList::UpdateIndex(int FIndex, qint32 AIndex) {
  if (Valid(FIndex)) FItems[size_t(FIndex)].Info->DirIndex = AIndex;
}

// An empty FileName matches the first entry without a destination, such as an error line.
int TFileTransferList::IndexOfDestFile(const QString &FileName) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)].Info->FDest == FileName) return i;
  return -1;
}

int TFileTransferList::IndexOfSourceFile(const QString &FileName, int MaxCount) const {
  // With 5 entries, a MaxCount of 3 searches indexes 0 to 2, 9 is cut to 5, 0 searches nothing and
  // -1 searches all.
  const int n = MaxCount < 0 ? Count() : std::min(MaxCount, Count());
  for (int i = 0; i < n; ++i)
    if (FItems[size_t(i)].Info->FSource == FileName) return i;
  return -1;
}

void TFileTransferList::SortByDate() {
  // Stable, so entries with equal times keep their order; invalid times come first. Files no
  // longer need to follow their directory entry afterwards.
  std::stable_sort(FItems.begin(), FItems.end(), [](const Entry &a, const Entry &b) {
    return Earlier(a.Info->FTimeStamp, b.Info->FTimeStamp);
  });
}

void TFileTransferList::SortBySize() {
  // The comparison must stay strict: with >= two equal sizes would each sort before the other.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const Entry &a, const Entry &b) { return a.Info->FSize > b.Info->FSize; });
}

// Entries behind it move down by one, so a loop that removes as it goes should run from the last
// index to the first.
void TFileTransferList::RemoveEntry(int Index) {
  if (Valid(Index)) FItems.erase(FItems.begin() + Index);
}

// The list keeps ownership. The pointer outlives sorting and appending, which move the unique_ptr
// and not the object, and ends with RemoveEntry, Clear or the list.
TFileTransferInfo *TFileTransferList::GetFileTransferInfo(int Index) {
  return Valid(Index) ? FItems[size_t(Index)].Info.get() : NoItem.get();
}

const TFileTransferInfo *TFileTransferList::GetFileTransferInfo(int Index) const {
  return Valid(Index) ? FItems[size_t(Index)].Info.get() : NoItem.get();
}

TFileType TFileTransferList::GetFileType(int Index) const {
  return Valid(Index) ? FItems[size_t(Index)].Info->FType : ftNone;
}

// Stores ft as given; turning ftZipFile into ftFile with FromZip happens only in the constructor.
void TFileTransferList::SetFileType(int Index, TFileType ft) {
  if (Valid(Index)) FItems[size_t(Index)].Info->FType = ft;
}

bool TFileTransferList::GetSelected(int Index) const {
  return Valid(Index) && FItems[size_t(Index)].Info->IsSelected;
}

void TFileTransferList::SetSelected(int Index, bool sel) {
  if (Valid(Index)) FItems[size_t(Index)].Info->IsSelected = sel;
}

// NoItem is not part of FItems, so pointers to it stay valid.
void TFileTransferList::Clear() { FItems.clear(); }
