/*
 * Carries recent-entry lists between memory and numbered keys of an INI section. The calls that
 * take a file name open a TMemIniFile and pass it to the section-level read or write, and the Def
 * forms only fill in DefaultHistoryLength. A list reads back as it was only when reader and writer
 * agree on Prefix and on the mask flag.
 */
#include "ListUtils.h"

#include "IniFileUtils.h"

#include <algorithm>

QString SwapQuoteAndNumberSign(QString s) {
  for (QChar &c : s) {
    if (c == u'"')
      c = u'#';
    else if (c == u'#')
      c = u'"';
  }
  return s;
}

namespace {

QString KeyPrefix(const QString &Prefix) {
  return Prefix.isEmpty() ? QStringLiteral("History") : Prefix;
}

// The list's own search: the first entry equal to S ignoring case, or -1.
qsizetype IndexOfText(const QStringList &List, const QString &S) {
  for (qsizetype i = 0; i < List.size(); ++i)
    if (List[i].compare(S, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

void ReadHistoryList(const TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                     QStringList &List, int MaxCount, bool Unmask) {
  // Leaves before the clear, so entries the caller put in beforehand survive as defaults.
  if (!Ini.SectionExists(Section)) return;
  List.clear();
  const QString prefix = KeyPrefix(Prefix);
  for (int i = 0; i < MaxCount; ++i) {
    QString s = Ini.ReadString(Section, prefix + QString::number(i), QString());
    // MaxCount limits the index, not the entries found: with MaxCount 3 and keys 0, 2 and 3, the
    // list gets the values of 0 and 2, and key 3 is not read.
    if (s.isEmpty()) continue;
    if (Unmask) s = SwapQuoteAndNumberSign(s);
    // Compared after unmasking; of two spellings the lower index wins, which is the more recent
    // one.
    if (IndexOfText(List, s) < 0) List.append(s);
  }
}

void ReadHistoryListDef(const TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                        QStringList &List, bool Unmask) {
  ReadHistoryList(Ini, Section, Prefix, List, DefaultHistoryLength, Unmask);
}

void LoadHistoryList(const QString &FileName, const QString &Section, const QString &Prefix,
                     QStringList &List, int MaxCount, bool Unmask) {
  const TMemIniFile ini(FileName);
  ReadHistoryList(ini, Section, Prefix, List, MaxCount, Unmask);
}

void LoadHistoryListDef(const QString &FileName, const QString &Section, const QString &Prefix,
                        QStringList &List, bool Unmask) {
  LoadHistoryList(FileName, Section, Prefix, List, DefaultHistoryLength, Unmask);
}

void WriteHistoryList(TMemIniFile &Ini, const QString &Section, const QString &Prefix, bool Erase,
                      const QStringList &List, int MaxCount, bool Mask) {
  // Erasing also drops the section's unrelated keys, including lists under another prefix.
  if (Erase) Ini.EraseSection(Section);
  const QString prefix = KeyPrefix(Prefix);
  const qsizetype n = std::min<qsizetype>(MaxCount, List.size());
  for (qsizetype i = 0; i < n; ++i)
    Ini.WriteString(Section, prefix + QString::number(i),
                    Mask ? SwapQuoteAndNumberSign(List[i]) : List[i]);
}

void WriteHistoryListDef(TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                         bool Erase, const QStringList &List, bool Mask) {
  WriteHistoryList(Ini, Section, Prefix, Erase, List, DefaultHistoryLength, Mask);
}

void SaveHistoryList(const QString &FileName, const QString &Section, const QString &Prefix,
                     bool Erase, const QStringList &List, int MaxCount, bool Mask) {
  TMemIniFile ini(FileName);
  WriteHistoryList(ini, Section, Prefix, Erase, List, MaxCount, Mask);
  ini.UpdateFile();
}

void SaveHistoryListDef(const QString &FileName, const QString &Section, const QString &Prefix,
                        bool Erase, const QStringList &List, bool Mask) {
  SaveHistoryList(FileName, Section, Prefix, Erase, List, DefaultHistoryLength, Mask);
}

void AddToHistory(QStringList &List, const QString &S, int MaxCount) {
  if (S.isEmpty()) return;
  const qsizetype at = IndexOfText(List, S);
  // A repeated entry frees its own place, so nothing is pushed out. For a new one a single entry
  // goes, so 5 entries with MaxCount 3 stay 5. The empty check matters for MaxCount 0, where
  // removeLast would have nothing to remove.
  if (at >= 0) {
    List.removeAt(at);
  } else if (List.size() >= MaxCount && !List.isEmpty()) {
    List.removeLast();
  }
  List.prepend(S);
}

void AddToHistoryDef(QStringList &List, const QString &S) {
  AddToHistory(List, S, DefaultHistoryLength);
}

void RemoveFromList(QStringList &List, const QString &S) {
  if (S.isEmpty()) return;
  const qsizetype at = IndexOfText(List, S);
  // One removal suffices for lists kept by ReadHistoryList and AddToHistory, which add no second
  // spelling of an entry.
  if (at >= 0) List.removeAt(at);
}
