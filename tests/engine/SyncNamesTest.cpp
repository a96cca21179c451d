// Destination names read back by synchronisation: the packing extension and
// a security-copy suffix lead to the source file, and the packing settings
// decide whether the copy is stale.

#include "SyncNames.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct StaleCase {
  const char *Name;     // destination file
  const char *Sources;  // files of the source folder, "|" separated
  bool Compress, Zip, Encrypt, KeepBak;
  const char *NoComp;  // never-compressed types, "|" separated
  const char *Source;  // expected source name
  bool Stale;
};

const StaleCase Cases[] = {
    // Compressed copies belong to their source while it exists.
    {"a.txt.gz", "a.txt", true, false, false, false, "", "a.txt", false},
    {"a.txt.gz", "", true, false, false, false, "", "a.txt", true},
    // Without compression ".gz" is part of the name.
    {"a.txt.gz", "a.txt", false, false, false, false, "", "a.txt.gz", true},
    {"a.txt.gz", "a.txt.gz", false, false, false, false, "", "a.txt.gz", false},
    // A never-compressed file copied as it is.
    {"x.gz", "x.gz", true, false, false, false, "GZ", "x", false},
    {"photo.zip", "photo.zip", true, true, false, false, "ZIP", "photo", false},
    {"photo.zip", "photo.zip", true, true, false, false, "", "photo", true},
    // A plain copy of a type the backup now compresses is stale.
    {"b.doc", "b.doc", true, false, false, false, "", "b.doc", true},
    {"b.doc", "b.doc", true, false, false, false, "DOC", "b.doc", false},
    // Encryption: plain copies are stale, encrypted ones belong to their source.
    {"c.txt", "c.txt", false, false, true, false, "", "c.txt", true},
    {"c.txt.enc", "c.txt", false, false, true, false, "", "c.txt", false},
    {"c.txt.gze", "c.txt", true, false, true, false, "", "c.txt", false},
    // A task that does not encrypt: ".enc" is part of the name.
    {"c.txt.enc", "c.txt", false, false, false, false, "", "c.txt.enc", true},
    // Security copies of the backup lead to their file.
    {"d.bak.txt", "d.txt", false, false, false, true, "", "d.txt", false},
    {"d.bak.txt", "", false, false, false, true, "", "d.txt", true},
    {"d.bak.txt", "d.txt", false, false, false, false, "", "d.bak.txt", true},
    {"d.bakery.txt", "d.txt", false, false, false, true, "", "d.bakery.txt", true},
};

}  // namespace

TEST(SyncNames, StaleCopiesByPacking) {
  for (const StaleCase &c : Cases) {
    TSyncRules rules;
    rules.Compress = c.Compress;
    rules.Zip = c.Zip;
    rules.Encrypt = c.Encrypt;
    rules.KeepBackupCopies = c.KeepBak;
    rules.BakSuffix = QStringLiteral("bak");
    const QString noComp = QString::fromLatin1(c.NoComp);
    if (!noComp.isEmpty()) rules.NoCompTypes = noComp.split(u'|');
    const QString sources = QString::fromLatin1(c.Sources);
    const QStringList present = sources.isEmpty() ? QStringList() : sources.split(u'|');
    const QString name = QString::fromLatin1(c.Name);
    const TSyncName m = MapSyncName(name, rules);
    EXPECT_EQ(m.Source.toStdString(), c.Source) << c.Name;
    EXPECT_EQ(SyncFileStale(name, m, rules, [&](const QString &n) { return present.contains(n); }),
              c.Stale)
        << c.Name << " with sources " << c.Sources;
  }
}

TEST(SyncNames, PackingOfTheName) {
  TSyncRules rules;
  rules.Compress = true;
  rules.Encrypt = true;
  EXPECT_EQ(MapSyncName(QStringLiteral("a.GZE"), rules).Packing, TSyncPacking::GzipEncrypted);
  EXPECT_EQ(MapSyncName(QStringLiteral("a.GZE"), rules).PackExt(), QStringLiteral(".gze"));
  EXPECT_EQ(MapSyncName(QStringLiteral("a.zip"), rules).Packing, TSyncPacking::None);
  rules.Zip = true;
  EXPECT_EQ(MapSyncName(QStringLiteral("a.zip"), rules).Derived, QStringLiteral("a"));
  // A name that is only the extension keeps it.
  EXPECT_EQ(MapSyncName(QStringLiteral(".gz"), rules).Derived, QStringLiteral(".gz"));
}

TEST(SyncNames, WhichFilesAModeRemoves) {
  struct {
    qint32 Mode;
    bool IncludeDirs, Top, Stale, Selected, Removes;
  } const cases[] = {
      {1, false, false, true, false, true},   {1, false, false, false, false, false},
      {2, false, false, true, true, true},    {2, false, false, true, false, false},
      {2, false, false, false, false, false}, {2, true, true, true, true, false},
      {2, true, false, true, true, true},     {3, false, false, false, false, true},
      {3, false, false, true, true, true},    {3, false, false, false, true, false},
      {3, true, true, false, true, true},     {0, false, false, true, false, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SyncRemovesFile(TSyncMode(c.Mode), c.IncludeDirs, c.Top, c.Stale, c.Selected),
              c.Removes)
        << c.Mode << c.IncludeDirs << c.Top << c.Stale << c.Selected;
}

TEST(SyncNames, WhatAWalkDoesWithAFolder) {
  using K = TSyncDirAction::TKind;
  struct {
    qint32 Mode;
    bool IncludeDirs, Present, ParentSelected, Tagged;
    K Kind;
    bool Selected, RemoveWhenBare;
  } const cases[] = {
      // All files: the source decides.
      {1, false, true, false, false, K::Walk, true, false},
      {1, false, false, false, false, K::Remove, false, false},
      // Tagged only: a tagged folder (or one below) is walked selected; an
      // untagged one is walked for tagged folders below it and, in mode 3,
      // goes when it holds none.
      {2, true, true, false, true, K::Walk, true, false},
      {2, true, true, false, false, K::Walk, false, false},
      {3, true, true, false, false, K::Walk, false, true},
      {3, true, true, true, false, K::Walk, true, false},
      {2, true, false, false, false, K::Keep, false, false},
      {2, true, false, true, false, K::Remove, false, false},
      {3, true, false, false, false, K::Remove, false, false},
      // All except tagged: a tagged folder stays in mode 2, goes in mode 3.
      {2, false, true, false, true, K::Keep, false, false},
      {3, false, true, false, true, K::Remove, false, false},
      {2, false, false, false, false, K::Remove, false, false},
  };
  for (const auto &c : cases) {
    const TSyncDirAction a =
        SyncDirAction(TSyncMode(c.Mode), c.IncludeDirs, c.Present, c.ParentSelected, c.Tagged);
    EXPECT_EQ(a.Kind, c.Kind) << c.Mode << c.IncludeDirs << c.Present << c.ParentSelected
                              << c.Tagged;
    if (a.Kind == K::Walk) {
      EXPECT_EQ(a.Selected, c.Selected);
      EXPECT_EQ(a.RemoveWhenBare, c.RemoveWhenBare);
    }
  }
}
