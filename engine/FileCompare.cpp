#include "FileCompare.h"

#include "BackupTask.h"
#include "FileUtils.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Selected by time: strictly more than the tolerance apart; with the
// one-hour allowance a difference of an hour (within the tolerance) counts
// as equal, as FAT volumes store local times.
bool TimeSelects(TCompareMode Mode, qint64 Diff, qint64 Delta, bool IgnoreHour) {
  if (Mode == TCompareMode::Newer) {
    bool selected = Diff > Delta;
    if (selected && IgnoreHour) selected = std::llabs(Diff - 3600) > Delta;
    return selected;
  }
  bool selected = std::llabs(Diff) > Delta;
  if (selected && IgnoreHour) selected = std::llabs(std::llabs(Diff) - 3600) > Delta;
  return selected;
}

// Whether the source was written after its copy by at least the step in
// which the copy's file system keeps times (read off the copy's fraction of
// a second: 0.123456789 s steps by 1 ns, 0.1234567 s by 100 ns, 0.12 s by
// 10 ms). A copy without a fraction may come from a file system that keeps
// whole seconds only: there the tolerance alone decides.
bool WrittenAfterCopy(const TFineTimes &Fine) {
  if (!Fine.Known || Fine.DstFractionNs <= 0) return false;
  qint64 step = 1;
  while (step < 100000000 && Fine.DstFractionNs % (step * 10) == 0) step *= 10;
  return Fine.SrcLaterNs >= step;
}

}  // namespace

TFineTimes FineTimesOf(const FILETIME &Src, const FILETIME &Dst) {
  TFineTimes f;
  const qint64 ticks = qint64(Src.Ticks() - Dst.Ticks());
  // Far apart the tolerance decides anyway; the bound keeps the nanoseconds in range.
  constexpr qint64 bound = qint64(FileTimeTicksPerSecond) * 1000000000;
  f.SrcLaterNs = std::clamp(ticks, -bound, bound) * 100 + (qint64(Src.SubTickNs) - Dst.SubTickNs);
  f.DstFractionNs = qint64(Dst.Ticks() % FileTimeTicksPerSecond) * 100 + Dst.SubTickNs;
  f.Known = true;
  return f;
}

TFineTimes FineTimesOf(const FILETIME &Src, const QDateTime &Server) {
  return Server.isValid() ? FineTimesOf(Src, DateTimeToFileTime(Server)) : TFineTimes{};
}

TCompareResult CompareLocalFile(const TCompareRules &Rules, qint64 SrcTime, qint64 SrcSize,
                                quint32 SrcAttr, bool ArchiveBit, bool Exists, qint64 DstTime,
                                quint32 DstAttr, const std::function<qint64()> &PackedSize,
                                const std::function<bool()> &EncDiffers, const TFineTimes &Fine) {
  TCompareResult r;
  if (Rules.UseArchive) {
    r.CompareState = csArchiveBit;
    r.Selected = ArchiveBit || (!Rules.OnlyArchive && !Exists);
    return r;
  }
  if (!Exists) {
    r.Selected = true;
    return r;
  }
  if (!Rules.NoAttributes && ((SrcAttr ^ DstAttr) & 7) != 0) r.CopyResult = crAttributes;
  bool plainWithin = false;
  if (Rules.CompareMode == TCompareMode::SizeOnly) {
    r.CompareState = csSizes;
  } else {
    // 64 bits: no difference of two times is cut short.
    r.Selected =
        TimeSelects(Rules.CompareMode, SrcTime - DstTime, Rules.DeltaTime, Rules.IgnoreHour);
    // Within the tolerance the sizes tell a change the times may hide. A
    // plain copy's size is at hand; a packed one's is read only where the
    // source may have been written after its copy.
    const bool within = std::llabs(SrcTime - DstTime) <= Rules.DeltaTime;
    const bool sizes = within && PackedSize;
    plainWithin = sizes && !(Rules.Compress || Rules.Zip || Rules.Encrypt);
    if (!r.Selected && within && WrittenAfterCopy(Fine)) r.Selected = true;
    if (r.Selected)
      r.CompareState = csTimeDiffers;
    else if (Rules.CompareMode == TCompareMode::TimeOrSize || plainWithin ||
             (sizes && (!Fine.Known || Fine.SrcLaterNs > 0)))
      r.CompareState = csSizes;
  }
  if (r.CompareState == csSizes) {
    // A packed copy that cannot be read gives 0: an empty side then says
    // nothing. A plain copy's size is what its file system says.
    const qint64 dst = PackedSize ? PackedSize() : 0;
    r.Selected = SrcSize != dst && (plainWithin || (SrcSize > 0 && dst > 0));
  }
  if (Rules.Zip && !r.Selected && EncDiffers && EncDiffers()) r.Selected = true;
  return r;
}

quint8 CopyFormBit(const QString &Packing) {
  for (qsizetype i = 0; i < CopyFormCount; ++i)
    if (Packing == QLatin1String(CopyFormSuffixes[i])) return quint8(1u << i);
  return 0;
}

namespace {

// A file that is not copied, and why.
TCopyDecision Skip(TCopyAction Action, TSkipReason Reason) {
  TCopyDecision d;
  d.Action = Action;
  d.Reason = Reason;
  return d;
}

// A file that is copied: over its old copy, a security copy of that first
// where the task keeps them.
TCopyDecision Copy(bool CopyExists, bool SecurityCopies) {
  TCopyDecision d;
  d.Action = TCopyAction::Copy;
  d.ReplaceWithSecurityCopy = CopyExists && SecurityCopies;
  return d;
}

// Where the file is selected by the archive bit, that is why it is not.
TSkipReason UnchangedReason(const TCompareResult &Compared) {
  return Compared.CompareState == csArchiveBit ? TSkipReason::ArchiveBitNotSet
                                               : TSkipReason::Unchanged;
}

}  // namespace

TCopyDecision DecideLocalFile(const TLocalFacts &Facts) {
  const TCompareResult &cmp = Facts.Compared;
  if (cmp.Selected) {
    if (Facts.TooLarge) return Skip(TCopyAction::RefuseTooLarge, TSkipReason::TooLarge);
    TCopyDecision d = Copy(Facts.CopyExists, Facts.SecurityCopies);
    d.OtherForms = Facts.OtherForms ? Facts.OtherForms() : 0;
    // Where the task keeps security copies, a form that goes is kept as one.
    d.DeleteOtherForms = d.OtherForms != 0 && !Facts.SecurityCopies;
    d.OtherFormsToSecurityCopies = d.OtherForms != 0 && Facts.SecurityCopies;
    return d;
  }
  switch (cmp.CopyResult) {
    case crCandidate: return Skip(TCopyAction::UpToDate, UnchangedReason(cmp));
    case crTooLarge: return Skip(TCopyAction::RefuseTooLarge, TSkipReason::TooLarge);
    case crAttributes:
      return Skip(Facts.NoAttributes ? TCopyAction::Nothing : TCopyAction::SetAttributes,
                  TSkipReason::OnlyAttributesDiffer);
    default: return Skip(TCopyAction::Nothing, TSkipReason::Unchanged);
  }
}

TCopyDecision DecideFtpFile(const TCompareResult &Compared, bool CopyExists, bool SecurityCopies,
                            const QString &Packing) {
  if (!Compared.Selected) return Skip(TCopyAction::UpToDate, UnchangedReason(Compared));
  TCopyDecision d = Copy(CopyExists, SecurityCopies);
  // A server keeps no security copies of other forms: they are deleted.
  d.OtherForms = quint8(((1u << CopyFormCount) - 1) & ~CopyFormBit(Packing));
  d.DeleteOtherForms = true;
  return d;
}

TCompareResult CompareFtpFile(const TCompareRules &Rules, bool ArchiveBit, bool Exists,
                              qint32 TimeState, const std::function<bool()> &SizeDiffers,
                              const TFineTimes &Fine) {
  TCompareResult r;
  const bool packed = Rules.Compress || Rules.Zip || Rules.Encrypt;
  if (Rules.UseArchive) {
    r.CompareState = Exists ? csArchiveBit : csMissing;
    r.Selected = Exists || Rules.OnlyArchive ? ArchiveBit : true;
    return r;
  }
  if (!Exists) {
    r.Selected = true;
    return r;
  }
  const auto sizeDiffers = [&] { return SizeDiffers && SizeDiffers(); };
  if (Rules.CompareMode == TCompareMode::SizeOnly && !packed) {
    r.CompareState = csSameTime;
    r.Selected = sizeDiffers();
    return r;
  }
  r.CompareState = TimeState;
  // Within the tolerance, as on a local destination: a server that lists
  // times below the second tells a source written after its copy, and a
  // plain copy's size a change the times may hide.
  const bool writtenAfter = TimeState == csSameTime && WrittenAfterCopy(Fine);
  if (Rules.CompareMode == TCompareMode::SizeOnly) {
    // A packed file's size on the server says nothing about its source:
    // the time decides, so that a changed file is copied again.
    r.TimeFallback = true;
    r.Selected = TimeState != csSameTime || writtenAfter;
  } else if (TimeState == csSameTime) {
    r.Selected = writtenAfter || (!packed && sizeDiffers());
  } else if (Rules.CompareMode == TCompareMode::Newer) {
    r.Selected = TimeState == 0 || TimeState == 1;
  } else {
    r.Selected = true;
  }
  return r;
}

QString PackingExtension(bool Zip, bool Compress, bool Encrypt) {
  if (Zip) return QStringLiteral(".zip");
  if (Compress && Encrypt) return QStringLiteral(".gze");
  if (Compress) return QStringLiteral(".gz");
  if (Encrypt) return QStringLiteral(".enc");
  return QString();
}

bool ExceedsFatLimit(qint64 Size, bool Compressed, TFileSystem Target) {
  if (Compressed || Size <= 4294967295LL) return false;
  switch (Target) {
    case fsNtfs:
    case fsExtFat:
    case fsLtfs:
    case fsRemote:
    case fsReFS:
    case fsBTRFS:
    case fsCryptomat:
    case fsExt4: return false;
    default: return true;
  }
}

bool TypeNotCompressed(const QStringList &Types, const QString &Type) {
  return std::any_of(Types.begin(), Types.end(),
                     [&](const QString &t) { return t.compare(Type, Qt::CaseInsensitive) == 0; });
}

TCompareRules LocalCompareRules(const TBackupTaskModel &Task, bool IgnoreHour, bool Compress,
                                bool Zip, bool Encrypt) {
  TCompareRules rules;
  rules.CompareMode = Task.CompareRule();
  rules.DeltaTime = Task.DeltaTime;
  rules.IgnoreHour = IgnoreHour;
  rules.UseArchive = Task.UseArch;
  rules.OnlyArchive = Task.OnlyArch || Task.ClearDest;
  rules.NoAttributes = Task.CopyNoAttributes;
  rules.Compress = Compress;
  rules.Zip = Zip;
  rules.Encrypt = Encrypt;
  return rules;
}
