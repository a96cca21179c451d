/*
 * Reads document properties from a file's extended attributes into property sets and writes them
 * back to a file. Reading lists the attributes, keeps those in the two metadata namespaces and
 * sorts each into the summary, document or user-defined set through kTable. Writing goes the other
 * way, from each property to an attribute name. Lower-level Windows error numbers are turned into
 * HRESULTs before they reach the caller.
 */
#include "FilePropUtils.h"

#include "CodePages.h"
#include "ExtendedAttributes.h"
#include "FileStat.h"
#include "SysError.h"

#include <algorithm>

namespace {

struct TMapped {
  const QUuid *Set;
  uint32_t PropId;
  const char *Name;
};

// Searched in both directions, by name when reading and by set and id when writing; the first
// match wins, so names and set-id pairs must stay unique.
const TMapped kTable[] = {
    {&FMTID_SummaryInformation, 2, "user.dublincore.title"},
    {&FMTID_SummaryInformation, 3, "user.dublincore.subject"},
    {&FMTID_SummaryInformation, 4, "user.dublincore.creator"},
    {&FMTID_SummaryInformation, 5, "user.xdg.tags"},
    {&FMTID_SummaryInformation, 6, "user.xdg.comment"},
    {&FMTID_SummaryInformation, 18, "user.xdg.creator"},
    {&FMTID_DocSummaryInformation, 2, "user.dublincore.type"},
    {&FMTID_DocSummaryInformation, 15, "user.dublincore.publisher"},
};

const TMapped *ByName(const QByteArray &name) {
  for (const TMapped &m : kTable)
    if (name == m.Name) return &m;
  return nullptr;
}

// A stored name takes precedence over the table, so user-defined properties, which have no row
// there, return to the attribute they came from. An empty result makes the writer pass the
// property over.
QByteArray NameOf(const QUuid &set, const TFileProperty &p) {
  if (!p.Name.isEmpty()) return p.Name;
  for (const TMapped &m : kTable)
    if (*m.Set == set && m.PropId == p.PropId) return m.Name;
  return {};
}

HRESULT FromWinError(uint32_t err) {
  switch (err) {
    case 0: return S_OK;
    case WinError::FileNotFound:
    case WinError::PathNotFound: return STG_E_FILENOTFOUND;
    case WinError::AccessDenied: return STG_E_ACCESSDENIED;
    case WinError::DiskFull: return STG_E_MEDIUMFULL;
    default: return HRESULT_FROM_WIN32(err);
  }
}

// Bytes that are not valid UTF-8 stay raw, since decoding them to text would replace them and
// BytesOf could not restore the original.
QVariant ValueOf(const QByteArray &bytes) {
  if (!IsValidUtf8(bytes)) return bytes;
  return QString::fromUtf8(bytes);
}

QByteArray BytesOf(const QVariant &v) {
  if (!v.isValid()) return {};
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
  return v.toString().toUtf8();
}

}  // namespace

bool IsSummaryXattr(const QByteArray &name) {
  return name.startsWith("user.xdg.") || name.startsWith("user.dublincore.");
}

HRESULT ReadFileSummary(const QString &FileName, TFileSummary &Summary) {
  Summary.clear();
  FileStat st;
  if (uint32_t err = StatPath(FileName, true, st)) return FromWinError(err);
  QList<QByteArray> names;
  uint32_t err = ListUserXattrs(FileName, true, names);
  if (err == WinError::NotSupported) return S_OK;  // nothing can be kept there
  if (err) return FromWinError(err);
  names.removeIf([](const QByteArray &n) { return !IsSummaryXattr(n); });
  // User-defined ids are given in list order, so sorting makes them independent of the order in
  // which the file system lists the names.
  std::sort(names.begin(), names.end());

  TFilePropertySet summary{FMTID_SummaryInformation, {}};
  TFilePropertySet doc{FMTID_DocSummaryInformation, {}};
  TFilePropertySet user{FMTID_UserDefinedProperties, {}};
  for (const QByteArray &n : std::as_const(names)) {
    TFileProperty p;
    p.Name = n;
    QByteArray value;
    // A value that cannot be read stays empty (VT_EMPTY).
    if (GetXattr(FileName, n, true, value) == 0) p.PropVariant = ValueOf(value);
    if (const TMapped *m = ByName(n)) {
      p.PropId = m->PropId;
      (*m->Set == FMTID_SummaryInformation ? summary : doc).PropArray.append(p);
    } else {
      // The first user-defined property gets id 2, the next 3, and so on.
      p.PropId = uint32_t(2 + user.PropArray.size());
      user.PropArray.append(p);
    }
  }
  // Empty sets are left out, so a file without properties gives an empty Summary, which
  // WriteFileSummary accepts without touching the destination.
  for (TFilePropertySet *set : {&summary, &doc, &user})
    if (!set->PropArray.isEmpty()) Summary.append(*set);
  return S_OK;
}

HRESULT WriteFileSummary(const QString &FileName, const TFileSummary &Summary) {
  if (Summary.isEmpty()) return S_OK;
  FileStat st;
  if (uint32_t err = StatPath(FileName, true, st)) return FromWinError(err);
  for (const TFilePropertySet &set : Summary) {
    for (const TFileProperty &p : set.PropArray) {
      const QByteArray name = NameOf(set.FormatId, p);
      // Attributes outside the user namespace and those IsSuiteXattr recognises are not written,
      // even if a property names them.
      if (name.isEmpty() || !name.startsWith(XattrUserPrefix) || IsSuiteXattr(name)) continue;
      // Attributes written before a failure stay in place, and those the file has beyond the
      // Summary are not removed.
      if (uint32_t err = SetXattr(FileName, name, BytesOf(p.PropVariant), true))
        return FromWinError(err);
    }
  }
  return S_OK;
}

HRESULT CopyFileSummary(const QString &Source, const QString &Dest) {
  TFileSummary summary;
  // A failed read returns before Dest is touched.
  if (const HRESULT hr = ReadFileSummary(Source, summary); FAILED(hr)) return hr;
  return WriteFileSummary(Dest, summary);
}
