/*
 * Turns a task model into plain text. DumpTaskModel streams the settings of the task first, then a
 * numbered block for each directory entry, into one string that it returns. Two local lambdas
 * write the "name = value" lines, and the small helpers before it turn flags, passwords, dates,
 * filters and type lists into short text. The model is taken as const and is not changed, so a
 * dump can be made at whatever point the model is worth looking at.
 */
#include "BackupTaskDump.h"

#include <QTextStream>

namespace {

QString Bool(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
// Tells whether a password is set without passing on its text, so a password field goes through
// here before it reaches line().
QString Secret(const QString &s) {
  return s.isEmpty() ? QStringLiteral("(none)") : QStringLiteral("(set)");
}
// An invalid date, such as a default QDate, has no ISO text and would leave a gap in the listing,
// so a dash takes its place.
QString Date(const QDate &d) { return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("-"); }
QString Time(const QTime &t) {
  return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("-");
}

// Items are joined by blanks: a row of type pdf with index 3, file count 12 and size count 4096
// gives "pdf(3:12/4096)". An empty list gives an empty string.
QString Types(const TTypeList &l) {
  QStringList out;
  for (const TTypeList::Row &r : l)
    out << QStringLiteral("%1(%2:%3/%4)")
               .arg(r.Type)
               .arg(r.Data.Index)
               .arg(r.Data.FileCount)
               .arg(r.Data.SizeCount);
  return out.join(u' ');
}

// The kind and the filter text go in with a single arg() call, in one pass, so a percent sign and
// digit inside the filter text are not taken for another placeholder.
QString Filter(const TTextFilter &f) {
  return QStringLiteral("mode %1, %2 \"%3\"")
      .arg(int(f.Mode()))
      .arg(f.Regular() ? QStringLiteral("regex") : QStringLiteral("masks"), f.Filter());
}

}  // namespace

QString DumpTaskModel(const TBackupTaskModel &t) {
  QString out;
  // The stream writes straight into out, so the text is complete at the return without a flush.
  QTextStream s(&out);
  const auto line = [&s](const char *name, const QString &value) {
    s << name << " = " << value << '\n';
  };
  // Enums, counts and sizes are widened to qint64 here, so a 64-bit value such as MaxZipSize is
  // printed with its full range.
  const auto num = [&line](const char *name, qint64 value) { line(name, QString::number(value)); };
  line("LoadedTaskName", t.LoadedTaskName);
  num("EditStatus", t.EditStatus);
  line("TaskNote", t.TaskNote);
  line("TaskPwd", Secret(t.TaskPwd));
  num("BackupCount", t.BackupCount);
  line("LastBackup", t.LastBackup);
  // LastBackup is the text as the task file holds it, while this is the time parsed from the same
  // key. A dash means that no valid time is known.
  line("LastBackupTime", t.LastBackupTime.isValid() ? t.LastBackupTime.toString(Qt::ISODate) : "-");
  num("LastResult", t.LastResult);
  line("BuFtp", Bool(t.BuFtp));
  line("Destination", t.Destination);
  line("DriveId", t.DriveId);
  line("FtpPar.Host", t.FtpPar.Host);
  num("FtpPar.Port", t.FtpPar.Port);
  line("FtpPar.Username", t.FtpPar.Username);
  line("FtpPar.Password", Secret(t.FtpPar.Password));
  line("FtpPar.Directory", t.FtpPar.Directory);
  num("FtpPar.SecureMode", t.FtpPar.SecureMode);
  line("FtpPar.Passive", Bool(t.FtpPar.Passive));
  line("FtpPar.Proxy.Server", t.FtpPar.Proxy.Server);
  num("FtpPar.Proxy.Port", t.FtpPar.Proxy.Port);
  line("FtpPar.Proxy.Password", Secret(t.FtpPar.Proxy.Password));
  num("FtpPar.Proxy.Mode", t.FtpPar.Proxy.Mode);
  line("UserAccount", t.UserAccount);
  line("UserPwd", Secret(t.UserPwd));
  num("DestMode", t.DestMode);
  // The label is the key name used in the task file; the field itself is UserZipName.
  line("ZipDefault", t.UserZipName);
  line("ZipName", t.ZipName);
  num("MaxZipSize", t.MaxZipSize);
  line("ClearDest", Bool(t.ClearDest));
  line("ArchBit", Bool(t.ArchBit));
  line("UseArch", Bool(t.UseArch));
  line("OnlyArch", Bool(t.OnlyArch));
  line("NoArchive", Bool(t.NoArchive));
  line("Compress", Bool(t.Compress));
  line("CompressAsZip", Bool(t.CompressAsZip));
  line("NoCompTypes", t.NoCompTypes.join(u','));
  num("Encrypt", t.Encrypt);
  num("LastCrypt", t.LastCrypt);
  line("EncChg", Bool(t.EncChg));
  line("EncryptFilenames", Bool(t.EncryptFilenames));
  line("FixPassword", Bool(t.FixPassword));
  line("CryptPwd", Secret(t.CryptPwd));
  num("CompareMode", t.CompareMode);
  num("DeltaTime", t.DeltaTime);
  num("DstIgnore", t.DstIgnore);
  num("SyncMode", t.SyncMode);
  line("SyncBefore", Bool(t.SyncBefore));
  line("UseRecycler", Bool(t.UseRecycler));
  line("SyncFiles", Bool(t.SyncFiles));
  line("BakFiles", Bool(t.BakFiles));
  // The pairs hold pointers, so neither section is copied. One format serves both, although
  // ReadGlobal fills DirSuffix just for SyncSec and the version counts just for BakSec.
  for (const auto &[name, sec] : {std::pair{"BakSec", &t.BakSec}, std::pair{"SyncSec", &t.SyncSec}})
    s << name << " = mode " << sec->DirMode << ", prefix \"" << sec->DirPrefix
      << "\", dir suffix \"" << sec->DirSuffix << "\", file suffix \"" << sec->FileSuffix
      << "\", versions " << sec->MaxHist << "/" << sec->MinHist << ", weeks " << sec->AgeInWeeks
      << '\n';
  line("DeleteFile", Bool(t.DeleteFile));
  num("DelSourceDelDir", t.DelSourceDelDir);
  line("Verify", Bool(t.Verify));
  line("UseVss", Bool(t.UseVss));
  line("CopySummary", Bool(t.CopySummary));
  line("CopyAltStreams", Bool(t.CopyAltStreams));
  line("CopyPermissions", Bool(t.CopyPermissions));
  line("CreationTime", Bool(t.CreationTime));
  line("CopyNoAttributes", Bool(t.CopyNoAttributes));
  line("EmptyDirs", Bool(t.EmptyDirs));
  // Wait is shown in hexadecimal: a value of 16 reads "wait 0x10".
  for (const auto &[name, p] :
       {std::pair{"BuPreCmd", &t.BuPreCmd}, std::pair{"BuPostCmd", &t.BuPostCmd}})
    s << name << " = \"" << p->Command << "\", error level " << p->ErrorLevel << ", wait 0x"
      << QString::number(p->Wait, 16) << '\n';
  num("CmdEnc", t.CmdEnc);
  num("MailMode", t.MailMode);
  line("MailData.SMTP", t.MailData.SMTP);
  line("MailData.Recipients", t.MailData.Recipients);
  line("MailData.Password", Secret(t.MailData.Password));
  num("TaskProtMode", t.TaskProtMode);
  line("ShowErrors", Bool(t.ShowErrors));
  line("TaskLogName", t.TaskLogName);
  num("TaskBufferSize", t.TaskBufferSize);
  num("CopyTimeout", t.CopyTimeout);
  num("TimeOutMax", t.TimeOutMax);
  num("MaxRate", t.MaxRate);
  num("TaskPriority", t.TaskPriority);
  line("FullSpeed", Bool(t.FullSpeed));
  line("NoWriteCache", Bool(t.NoWriteCache));
  line("IgnoreJunctions", Bool(t.IgnoreJunctions));
  line("UseJunctions", Bool(t.UseJunctions));
  line("FollowJunctions", Bool(t.FollowJunctions));
  line("ScanDirs", Bool(t.ScanDirs));
  line("WriteTsFile", Bool(t.WriteTsFile));
  line("SkipDir", Bool(t.SkipDir));
  line("DisplayOff", Bool(t.DisplayOff));
  line("NoVolCheck", Bool(t.NoVolCheck));
  num("FnMode", t.FnMode);
  num("ReplMode", t.ReplMode);
  line("ReplChar", QString(t.ReplChar));
  line("MaskExprs", t.MaskExprs.join(QStringLiteral(" | ")));
  // Blocks are numbered by position in DirList. This can differ from the section number in the
  // file, because ReadTaskFile passes over sections without a source.
  for (size_t i = 0; i < t.DirList.size(); ++i) {
    const TExtensionList &e = t.DirList[i];
    s << "[Entry " << i << "]\n";
    line("VPath", e.VPath);
    line("VName", e.VName);
    num("SubDirMode", e.SubDirMode);
    line("Selected", Bool(e.Selected));
    line("IsAvailable", Bool(e.IsAvailable));
    line("DoUpdate", Bool(e.DoUpdate));
    line("FFilter", Filter(e.FFilter));
    line("EFilter", Filter(e.EFilter));
    // The whole period is printed whatever its mode, so values that are kept while the period is
    // off can still be seen.
    s << "TmPeriod = mode " << e.TmPeriod.Mode << ", ref " << e.TmPeriod.TmRef << ", days "
      << e.TmPeriod.Days << ", " << Time(e.TmPeriod.DayTime) << ", " << Date(e.TmPeriod.Dat1)
      << " .. " << Date(e.TmPeriod.Dat2) << '\n';
    s << "SizeLimits = mode " << e.SizeLimits.Mode << ", " << e.SizeLimits.MinSize << " .. "
      << e.SizeLimits.MaxSize << '\n';
    num("Attributes", e.Attributes.ToInt());
    num("ICount", e.ICount);
    num("IBytes", e.IBytes);
    num("SyncCount", e.SyncCount);
    num("InclMode", e.InclMode);
    line("Include", Types(e.Include));
    line("Exclude", Types(e.Exclude));
    line("DirMask", e.DirMask.join(QStringLiteral(" | ")));
    line("IncludeDirs", Bool(e.IncludeDirs));
    QStringList tags;
    // Rows are listed whatever their mark, as path#mark, whereas WriteEntry stores just the rows
    // marked tagByHand.
    for (const TTagList::Row &r : e.SubDirList) tags << r.Path + u'#' + QString::number(r.Mark);
    line("SubDirList", tags.join(QStringLiteral(" | ")));
  }
  return out;
}
