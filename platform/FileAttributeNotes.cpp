/*
 * Remembers, as 64-bit keys, the entries found without an attribute xattr or ACL, so that later
 * walks need not ask again. The constructor loads the stored keys into a hash table that stays
 * unchanged afterwards, which lets KnownWithout read it without a lock. NoteWithout gathers this
 * walk's keys under the mutex, and ToStore sorts them for storing. An entry already known must be
 * noted again, or a complete walk drops it.
 */
#include "FileAttributeNotes.h"

#include "FileStat.h"

#include <QMutexLocker>
#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// A bijective mix of 64 bits (the finaliser of splitmix64).
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

int64_t ChangeTimeNs(const FileStat &st) {
  return int64_t(st.ChangeTime.tv_sec) * 1000000000 + st.ChangeTime.tv_nsec;
}

// The entry as a note of Kind knows it: device, inode number and change time.
uint64_t KeyOf(const FileStat &st, TAttributeNotes::TKind kind) {
  // One entry gets a different key for each kind, so a note about the xattr does not answer for
  // ACLs.
  const uint64_t salt =
      kind == TAttributeNotes::Acls ? 0x6376616373616c73ULL : 0x6376617474726962ULL;
  return Mix(Mix(Mix(st.Device ^ salt) ^ st.Inode) ^ uint64_t(ChangeTimeNs(st)));
}

}  // namespace

int64_t AttributeNotesNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TAttributeNotes::TAttributeNotes(QString root, const QByteArray &stored, int64_t nowNs)
    : FRoot(std::move(root)), FNotedBeforeNs(nowNs - MarginNs) {
  // A trailing partial key is dropped: 20 bytes give 2 keys.
  const size_t n = size_t(stored.size()) / sizeof(uint64_t);
  FKnown.resize(n);
  if (n) std::memcpy(FKnown.data(), stored.constData(), n * sizeof(uint64_t));
  // Stored sorted; kept sound whatever the store gave.
  if (!std::is_sorted(FKnown.begin(), FKnown.end())) std::sort(FKnown.begin(), FKnown.end());
  // At most half the slots fill, so every probe reaches a free one and ends: 8 keys take 16 slots,
  // 9 take 32.
  size_t size = 16;
  while (size < 2 * n) size *= 2;
  FTable.assign(size, 0);
  for (const uint64_t key : FKnown) {
    if (key == 0) {
      FKnownZero = true;
      continue;
    }
    size_t i = size_t(key) & (size - 1);
    while (FTable[i] != 0 && FTable[i] != key) i = (i + 1) & (size - 1);
    FTable[i] = key;
  }
}

bool TAttributeNotes::KnownWithout(const FileStat &st, TKind kind) const {
  const uint64_t key = KeyOf(st, kind);
  if (key == 0) return FKnownZero;
  // The keys are mixed: their low bits spread them over the table.
  const size_t mask = FTable.size() - 1;
  for (size_t i = size_t(key) & mask;; i = (i + 1) & mask) {
    if (FTable[i] == key) return true;
    if (FTable[i] == 0) return false;
  }
}

bool TAttributeNotes::MayNote(const FileStat &st) const {
  // With a walk at 10 s, a change at exactly 8 s is refused.
  return ChangeTimeNs(st) < FNotedBeforeNs;
}

void TAttributeNotes::NoteWithout(const FileStat &st, TKind kind) {
  if (!MayNote(st)) return;
  const uint64_t key = KeyOf(st, kind);
  QMutexLocker lock(&FMutex);
  FSeen.push_back(key);
}

QByteArray TAttributeNotes::ToStore(bool complete, bool &changed) const {
  std::vector<uint64_t> keys;
  {
    QMutexLocker lock(&FMutex);
    keys = FSeen;
  }
  if (!complete) keys.insert(keys.end(), FKnown.begin(), FKnown.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // Both sides are sorted, so the order of noting does not matter.
  changed = keys != FKnown;
  return QByteArray(reinterpret_cast<const char *>(keys.data()),
                    qsizetype(keys.size() * sizeof(uint64_t)));
}
