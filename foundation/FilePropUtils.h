#pragma once

// The document summary properties of files (title, author, keywords,
// comments and the like), read into memory and written to another file.
//
// Windows keeps them as OLE property sets. On Linux the file systems keep
// them as user xattrs in the freedesktop.org metadata namespaces, which map
// to the property sets like this:
//   Summary information   2 title    "user.dublincore.title"
//                         3 subject  "user.dublincore.subject"
//                         4 author   "user.dublincore.creator"
//                         5 keywords "user.xdg.tags"
//                         6 comments "user.xdg.comment"
//                        18 program  "user.xdg.creator"
//   Document summary      2 category "user.dublincore.type"
//                        15 company  "user.dublincore.publisher"
//   User-defined          every other "user.xdg.*" and "user.dublincore.*"
//                         name, numbered from 2 in name order
// Each property keeps the name of its xattr, so a copy is exact. Property
// sets inside compound documents travel with the file's contents.

#include "IStreamApi.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

struct TFileProperty {
  uint32_t PropId = 0;
  // The value: text (QString), bytes that are no UTF-8 text (QByteArray), or
  // invalid for a value that could not be read (VT_EMPTY).
  QVariant PropVariant;
  // The xattr that keeps the property; empty: found from the table above.
  QByteArray Name;
};
using TFilePropertyArray = QList<TFileProperty>;

struct TFilePropertySet {
  QUuid FormatId;
  TFilePropertyArray PropArray;
};
using TFileSummary = QList<TFilePropertySet>;

inline const QUuid FMTID_SummaryInformation{0xF29F85E0, 0x4FF9, 0x1068, 0xAB, 0x91, 0x08,
                                            0x00,       0x2B,   0x27,   0xB3, 0xD9};
inline const QUuid FMTID_DocSummaryInformation{0xD5CDD502, 0x2E9C, 0x101B, 0x93, 0x97, 0x08,
                                               0x00,       0x2B,   0x2C,   0xF9, 0xAE};
inline const QUuid FMTID_UserDefinedProperties{0xD5CDD505, 0x2E9C, 0x101B, 0x93, 0x97, 0x08,
                                               0x00,       0x2B,   0x2C,   0xF9, 0xAE};

// True for the xattr names that hold summary properties.
bool IsSummaryXattr(const QByteArray &name);

// Reads the summary properties of FileName (links followed). A file without
// any (or on a file system without xattrs) has an empty summary: S_OK.
// A missing file: STG_E_FILENOTFOUND; other failures their HRESULT.
HRESULT ReadFileSummary(const QString &FileName, TFileSummary &Summary);
// Writes Summary to FileName; an empty summary does nothing and gives S_OK.
// Properties that have no xattr name are passed over. A failure ends the
// writing with its HRESULT (a file system without xattrs fails here).
HRESULT WriteFileSummary(const QString &FileName, const TFileSummary &Summary);
// ReadFileSummary of Source, then WriteFileSummary to Dest.
HRESULT CopyFileSummary(const QString &Source, const QString &Dest);
