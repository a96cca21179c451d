#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <vector>

struct FileStat;

// What the walks of one tree know of the attribute xattr of its entries:
// those seen without one, as they looked then. Most files and copies carry
// none, and a nightly run would ask every one of them again.
//
// An entry is known by its device, inode number and change time. Nothing
// can give a file an xattr without moving its change time to the time of
// the change, and no program can set that time: an entry whose change time
// is the one noted still has no attribute xattr. Notes are never judged by
// the clock: a change made while the clock was set back gives another
// change time all the same. The one case a change could keep the change
// time is a change within the same tick of the file system's clock as the
// one before (file systems that keep whole seconds): entries that changed
// less than a margin before the walk are never noted.
//
// The notes of a tree are kept in the archive-state store; a walk that came
// through the whole tree stores only what it saw, so that entries gone (and
// files changed since) leave the notes.
//
// Any thread, several at once.
class TAttributeNotes {
 public:
  // Stored: the notes as the store kept them (empty: none). NowNs: the time
  // of the walk (ns since 1970): entries that changed after NowNs less the
  // margin are not noted.
  TAttributeNotes(QString root, const QByteArray &stored, int64_t nowNs);
  TAttributeNotes(const TAttributeNotes &) = delete;
  TAttributeNotes &operator=(const TAttributeNotes &) = delete;

  // What an entry is noted without: the attribute xattr, or (folders) any
  // POSIX ACL, access or default (both are xattrs: setting one moves the
  // change time as well).
  enum TKind : uint8_t { AttribXattr = 0, Acls = 1 };

  // The tree's root (the key in the store).
  const QString &Root() const { return FRoot; }
  // Whether the entry whose status is St was noted without Kind (by an
  // earlier walk).
  bool KnownWithout(const FileStat &st, TKind kind = AttribXattr) const;
  // The entry, whose status St was taken before it was asked for Kind,
  // has none.
  void NoteWithout(const FileStat &st, TKind kind = AttribXattr);
  // Whether NoteWithout would keep an entry whose status is St (it changed
  // long enough before the walk): where not, a look that serves only the
  // note can be spared.
  bool MayNote(const FileStat &st) const;
  // The notes to store after the walk: what it saw, and, where it did not
  // come through the whole tree (Complete false), what was noted before.
  // Changed: whether they differ from what the store holds.
  QByteArray ToStore(bool complete, bool &changed) const;

  // How long before the walk an entry must have changed to be noted.
  static constexpr int64_t MarginNs = 2'000'000'000;

 private:
  QString FRoot;
  int64_t FNotedBeforeNs;
  std::vector<uint64_t> FKnown;  // sorted
  // FKnown again, for the lookups of every entry: open addressing, a power
  // of two at least twice as large, 0 for free (a key 0 is FKnownZero).
  std::vector<uint64_t> FTable;
  bool FKnownZero = false;
  mutable QMutex FMutex;
  std::vector<uint64_t> FSeen;
};

// The current time as TAttributeNotes takes it (ns since 1970).
int64_t AttributeNotesNow();
