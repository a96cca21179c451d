/*
 * Moves a chain of open folder handles from one path to another, dropping and opening only what
 * differs between them. FChain and FMade have the same length, one more than FParts, or all three
 * are empty. A failed step below the root keeps the folders reached so far, so a later call can
 * start from them.
 */
#include "FolderChain.h"

#include "SysError.h"

#include <QVarLengthArray>
#include <algorithm>

void TFolderChain::Clear() {
  FRoot.clear();
  FParts.clear();
  FChain.clear();
  FMade.clear();
}

uint32_t TFolderChain::Open(const QString &Root, const QStringList &Parts, bool Create,
                            QStringList *Made, QString *Bad, size_t *Kept, unsigned Mode) {
  QVarLengthArray<QStringView, 32> parts(Parts.begin(), Parts.end());
  return Open(Root, parts.constData(), parts.size(), Create, Made, Bad, Kept, Mode);
}

uint32_t TFolderChain::Open(const QString &Root, const QStringView *Parts, qsizetype Count,
                            bool Create, QStringList *Made, QString *Bad, size_t *Kept,
                            unsigned Mode) {
  if (Kept) *Kept = 0;
  // Checked before the chain is touched, so a bad part leaves the held folders as they were.
  if (std::any_of(Parts, Parts + Count, [](QStringView p) {
        return p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..");
      }))
    return WinError::InvalidName;
  if (FChain.empty() || FRoot != Root) {
    Clear();
    DirectoryHandle top;
    if (const uint32_t err = DirectoryHandle::OpenBeneath(Root, QString(), Create, top)) {
      if (Bad) *Bad = Root;
      return err;
    }
    FChain.push_back(std::make_shared<const DirectoryHandle>(std::move(top)));
    FMade.push_back(false);
    FRoot = Root;
  } else if (Kept) {
    *Kept = 1;
  }
  // Back up to the folder both paths share, then down again.
  qsizetype shared = 0;
  while (shared < FParts.size() && shared < Count && FParts[shared] == Parts[shared]) ++shared;
  // With a/b/c held and a/b/d asked for, shared is 2: the root, a and b stay, Kept becomes 3 and
  // only d is opened.
  FParts.resize(shared);
  FChain.resize(size_t(shared) + 1);
  FMade.resize(FChain.size());
  // Zero here means the root was opened by this call, and it stays zero.
  if (Kept && *Kept) *Kept = FChain.size();
  for (qsizetype i = shared; i < Count; ++i) {
    const QString name = Parts[i].toString();
    DirectoryHandle child;
    bool made = false;
    // A folder this chain made holds only what was made in it since.
    const uint32_t err = FChain.back()->OpenChild(name, Create, child, &made, Mode, FMade.back());
    // Noted before err is looked at, so a folder made by a step that then failed is still
    // reported.
    if (made && Made) Made->append(FChain.back()->PathOf(name));
    if (err) {
      if (Bad) *Bad = FChain.back()->PathOf(name);
      return err;
    }
    FChain.push_back(std::make_shared<const DirectoryHandle>(std::move(child)));
    FMade.push_back(made);
    FParts.append(name);
  }
  return 0;
}
