/*
 * Collects the file versions picked for a restore and turns them into preview text. A list keeps
 * its entries in order beside a hash from each name to its first position, so adding and sorting
 * have to keep the two in step. The preview builder groups neighbouring entries by folder and
 * therefore expects a list that has been sorted.
 */
#include "ScheduleCandidates.h"

#include "CvUtils.h"
#include "ExtFileTools.h"
#include "RestoreHelpers.h"
#include "StringUtils.h"
#include "Translation.h"

#include <algorithm>

// A name that StripPackExtension leaves unchanged returns with the three pack flags false. Time
// and size are not set here; the caller fills them in.
TFileCopyInfo ClassifyByName(const QString &FileName, const TUnpackOptions &Unpack, QString &Name) {
  TFileCopyInfo info;
  info.Source = FileName;
  Name = StripPackExtension(FileName, Unpack);
  if (Name == FileName) return info;
  if (Unpack.GzUnpack && (IsGzFile(FileName) || IsGzeFile(FileName))) {
    info.Compressed = true;
    info.Encrypted = IsGzeFile(FileName);
  } else if (Unpack.ZipUnpack && IsZipFile(FileName)) {
    info.Compressed = true;
    info.ZipCompressed = true;
  } else {
    // An extension was stripped, but neither unpack branch applied, so the file counts as
    // encrypted without being compressed.
    info.Encrypted = true;
  }
  return info;
}

int TCandidateList::IndexOf(const QString &Name) const { return FIndex.value(Name, -1); }

void TCandidateList::Add(const QString &Name, const TFileCopyInfo &Info) {
  if (!FIndex.contains(Name)) FIndex.insert(Name, int(FItems.size()));
  FItems.append({Name, Info});
}

// Replaces the entry's Info in place, so its position and the hash stay valid. With duplicate
// names, the first entry is the one compared.
void TCandidateList::AddOrKeepNewer(const QString &Name, const TFileCopyInfo &Info) {
  const int i = IndexOf(Name);
  if (i < 0) {
    Add(Name, Info);
    return;
  }
  TFileCopyInfo &kept = FItems[i].Info;
  if (Info.FTimeStamp > kept.FTimeStamp) kept = Info;
}

qint64 TCandidateList::TotalSize() const {
  qint64 sum = 0;
  for (const TCandidate &c : FItems) sum += c.Info.FSize;
  return sum;
}

void TCandidateList::Sort(bool NewestFirst) {
  const auto compare = NewestFirst ? ComparePathThenNewest : ComparePathThenName;
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [compare](const TCandidate &A, const TCandidate &B) { return compare(A, B) < 0; });
  FIndex.clear();
  // Runs backwards because a later insert overwrites an earlier one: for a name at positions 2 and
  // 5, 5 goes in first and 2 replaces it, so IndexOf still gives the first.
  for (int i = FItems.size() - 1; i >= 0; --i) FIndex.insert(FItems.at(i).Name, i);
}

void TCandidateList::Clear() {
  FItems.clear();
  FIndex.clear();
}

namespace {

// The user's order of texts regardless of case; texts equal but for case
// are ordered case-sensitively, so that the files of two folders that
// differ only in case do not interleave.
int CompareIgnoringCase(QStringView A, QStringView B) {
  const int r = QString::localeAwareCompare(A.toString().toLower(), B.toString().toLower());
  if (r != 0) return r;
  return A.compare(B, Qt::CaseSensitive);
}

// Length of the folder part with its slash: 4 for "sub/a.txt", 0 for "a.txt".
qsizetype FolderEnd(const QString &Name) { return Name.lastIndexOf(u'/') + 1; }

int CompareFolders(const TCandidate &A, const TCandidate &B) {
  return CompareIgnoringCase(QStringView(A.Name).left(FolderEnd(A.Name)),
                             QStringView(B.Name).left(FolderEnd(B.Name)));
}

}  // namespace

int ComparePathThenName(const TCandidate &A, const TCandidate &B) {
  if (const int r = CompareFolders(A, B)) return r;
  return CompareIgnoringCase(QStringView(A.Name).mid(FolderEnd(A.Name)),
                             QStringView(B.Name).mid(FolderEnd(B.Name)));
}

// Equal times in one folder give 0 even for different names; the stable sort then keeps their
// previous order.
int ComparePathThenNewest(const TCandidate &A, const TCandidate &B) {
  if (const int r = CompareFolders(A, B)) return r;
  if (A.Info.FTimeStamp > B.Info.FTimeStamp) return -1;
  if (A.Info.FTimeStamp < B.Info.FTimeStamp) return 1;
  return 0;
}

QString PreviewFileLine(const QString &FileName, const TFileCopyInfo &Info) {
  return u' ' + FileName + u'|' + PreviewTimeText(Info.FTimeStamp) + u'|' + FormatSize(Info.FSize);
}

void AppendPreviewLines(const TCandidateList &List, TPreviewLines &Lines) {
  // The -1 makes the first entry open a group even when its folder is empty. An index is kept, not
  // a reference, because appending can move the lines.
  qsizetype group = -1;
  QString folder;
  for (const TCandidate &c : List.Items()) {
    const qsizetype end = FolderEnd(c.Name);
    const QString f = c.Name.left(end > 0 ? end - 1 : 0);
    if (group < 0 || f != folder) {
      folder = f;
      group = Lines.size();
      Lines.append({QStringLiteral("*./") + folder, 0});
    }
    Lines.append({PreviewFileLine(c.Name.mid(end), c.Info), 0});
    ++Lines[group].second;
  }
}

QString PreviewHint(int Count, qint64 Size) {
  return FormatCountWithArg(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"),
                            Count, FormatSize(Size), true);
}
