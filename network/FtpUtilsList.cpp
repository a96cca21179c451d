// Listings of TExtFtp.

#include "FtpUtils.h"

namespace {

// Repairs of a lost connection within one operation.
constexpr int MaxRepairs = 3;

TFtpFileInfo InfoOf(const TFtpListEntry &Entry) {
  return TFtpFileInfo{Entry.Name, Entry.Size, Entry.Modified, Entry.ModifiedGmt};
}

}  // namespace

bool TExtFtp::UsesMlsd() const {
  for (const QString &f : FFeatures)
    if (f.section(QLatin1Char(' '), 0, 0).compare(QLatin1String("MLST"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool TExtFtp::RefreshListing() {
  if (FValidDirectoryListing) return true;
  for (int repairs = 0;; ++repairs) {
    if (Connected()) {
      try {
        FListing = ReadListing();
        FValidDirectoryListing = true;
        return true;
      } catch (const EFtpReadTimeout &e) {
        StoreException(e);
      } catch (const EFtpSocketError &e) {
        StoreException(e);
      } catch (const EFtpReplyError &e) {
        // A data connection that failed: a new connection may list.
        StoreException(e);
        if (!e.Transient() && e.Code() != 425) return false;
      } catch (const EFtpError &e) {
        StoreException(e);
        return false;
      } catch (const std::exception &) {
        SetIndyError(QStringLiteral("Unknown/unspecified error"));
        return false;
      }
    } else {
      SetIndyError(QStringLiteral("FTP connection lost!"));
    }
    if (repairs >= MaxRepairs || Aborted()) return false;
    ReconnectMessage();
    Pause200();
    if (!ReConnect(FCurrentDir, false, false)) return false;
  }
}

bool TExtFtp::GetFileList(TFileList &List) {
  if (!RefreshListing()) return false;
  List.Clear();
  for (const TFtpListEntry &entry : FListing)
    if (entry.Kind != TFtpEntryKind::Directory) List.Add(RetrieveName(entry.Name), InfoOf(entry));
  return true;
}

bool TExtFtp::GetDirList(TDirectoryList &List) {
  if (!RefreshListing()) return false;
  List.Clear();
  for (const TFtpListEntry &entry : FListing)
    if (entry.Kind == TFtpEntryKind::Directory) List.Add(RetrieveName(entry.Name), InfoOf(entry));
  return true;
}

// The lists hold local names, and so do the callers: local is compared
// with local, so that names with escaped characters are found.
bool TExtFtp::FtpFileExists(const QString &FName) {
  return GetFileList() && FList.IndexOf(FName) >= 0;
}

bool TExtFtp::FtpDirExists(const QString &DName) {
  TDirectoryList list;
  return GetDirList(list) && list.IndexOf(DName) >= 0;
}
