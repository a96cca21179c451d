#pragma once

// The listing of the zip page: the archive (or the tree of archives) of a
// backup read into one TFileTransferList, in one of the two layouts the
// backup writes:
//  - one archive of the whole backup (split sets ".z01", ".z02", ... with
//    the ".zip" read as one), whose entry names carry the directories;
//  - an archive of the same name in every folder of a tree, each holding
//    the files of its own folder.
// The list is laid out as the restore scans lay it out (CvFileList.h) with
// relative destinations: the target folder is chosen after the listing.
// Entry names that would lead outside the target are listed as error lines
// and reported in Errors, as are archives that cannot be read.
//
// Load runs on any thread (the page runs it on a worker, so that archives
// with tens of thousands of entries never block the window): it calls the
// TRestoreUi only for status lines, Cancel and password questions, which
// the window's implementation hands to its own thread.

#include "CvFileList.h"
#include "ZipSelection.h"

#include <QString>
#include <QStringList>

#include <memory>

class TRestoreUi;

enum class ZipLoadResult {
  Loaded,             // the list (and its tree) is complete
  NoArchive,          // "No matching zip archive found in ..."
  PasswordCancelled,  // the password for enciphered names was not given
  Cancelled,          // Cancel in the status window: the list is partial
};

class ZipArchiveScan {
 public:
  // TRestoreUi: status lines, Cancel, passwords (null: nobody to ask).
  explicit ZipArchiveScan(TRestoreUi *Ui = nullptr);
  ~ZipArchiveScan();

  // Title of the password questions.
  QString Caption;
  // The password of enciphered names and entries as the user gave it
  // (cleared by every load, kept for the restore after it), and the AES key
  // mode of the archive names.
  QString CryptPwd;
  qint32 KeyMode = 0;

  // Reads FileName (the archive; with PerDirectory the archive of the root
  // folder, whose name every folder's archive bears). Replaces List, Tree,
  // Errors and FileCount.
  ZipLoadResult Load(const QString &FileName, bool PerDirectory);

  // The listing and its tree (built at the end of a completed load).
  std::unique_ptr<TFileTransferList> List;
  std::unique_ptr<ZipSelection> Tree;
  // Archives and folders that could not be read, names refused.
  QStringList Errors;
  // The files listed.
  qint32 FileCount = 0;
  // The folder of the archive FileName of the last load.
  QString Folder;

 private:
  TRestoreUi *FUi;
};
