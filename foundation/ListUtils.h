#pragma once

#include <QString>
#include <QStringList>

class TMemIniFile;

// History lists: what the user entered before, most recent first, without
// empty entries and without duplicates (compared ignoring case). In an INI
// section a list is stored as the keys Prefix + "0", Prefix + "1", ... in
// list order; an empty Prefix means "History". Other keys of the section are
// left alone.
//
// Masking (Mask/Unmask) exchanges the double quote and the number sign in
// both directions: a double quote is stored as "#", and a typed "#" is stored
// as a double quote, so every entry reads back as typed. Files written before
// held no double quote in masked entries (each was stored as "#"), so they
// read as they always did.

inline constexpr int DefaultHistoryLength = 50;

// The masking itself: every '"' becomes '#' and every '#' becomes '"'; the
// same call masks and unmasks. Task files mask their description and
// command lines the same way.
QString SwapQuoteAndNumberSign(QString S);

// Only when the section holds at least one key: clears List, then appends the
// non-empty values of the indexes 0 to MaxCount - 1 (missing keys skipped)
// that List does not hold yet. Otherwise List stays as it is.
void ReadHistoryList(const TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                     QStringList &List, int MaxCount, bool Unmask);
void ReadHistoryListDef(const TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                        QStringList &List, bool Unmask);
// Reads FileName (a missing file leaves List unchanged); raises EFOpenError
// when the file exists but cannot be read.
void LoadHistoryList(const QString &FileName, const QString &Section, const QString &Prefix,
                     QStringList &List, int MaxCount, bool Unmask);
void LoadHistoryListDef(const QString &FileName, const QString &Section, const QString &Prefix,
                        QStringList &List, bool Unmask);

// Erase deletes the whole section first; otherwise keys of a longer earlier
// list stay behind the new ones. Writes the first min(MaxCount, size) entries.
void WriteHistoryList(TMemIniFile &Ini, const QString &Section, const QString &Prefix, bool Erase,
                      const QStringList &List, int MaxCount, bool Mask);
void WriteHistoryListDef(TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                         bool Erase, const QStringList &List, bool Mask);
// Changes the list in FileName and writes the file back in its encoding;
// raises the stream errors of TMemIniFile::UpdateFile.
void SaveHistoryList(const QString &FileName, const QString &Section, const QString &Prefix,
                     bool Erase, const QStringList &List, int MaxCount, bool Mask);
void SaveHistoryListDef(const QString &FileName, const QString &Section, const QString &Prefix,
                        bool Erase, const QStringList &List, bool Mask);

// Puts S at the top of List. A new S pushes out the last entry when the list
// holds MaxCount or more; an S already in the list (ignoring case) is moved
// to the top with the spelling of S. An empty S is ignored.
void AddToHistory(QStringList &List, const QString &S, int MaxCount);
void AddToHistoryDef(QStringList &List, const QString &S);

// Deletes the first entry equal to S ignoring case; an empty S does nothing.
void RemoveFromList(QStringList &List, const QString &S);

// For a list of (text, owned object) pairs: deletes every object and clears
// its pointer; the texts stay.
template <class List>
void FreeListObjects(List &Items) {
  for (auto &item : Items) {
    delete item.second;
    item.second = nullptr;
  }
}
