/*
 * Registers the program with the desktop by writing three files in the user's own folders: a mime
 * package, a desktop entry and the default choices in mimeapps.list. Setting writes the package
 * and the desktop entry before the choices, so a default comes to name the entry only once it
 * exists; removing goes the other way round, choices first. Both change mimeapps.list through
 * EditMimeApps, each with a callback of its own. The first step that fails ends the work with its
 * message in Error, while the steps before it stay done.
 */
#include "FileAssociations.h"

#include "ExtSysUtils.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <functional>

namespace {

const QString GzeType = QStringLiteral("application/x-corvane-gze");
const QString EncType = QStringLiteral("application/x-corvane-enc");
const QString GzType = QStringLiteral("application/gzip");
const QString OwnerKey = QStringLiteral("X-Corvane-Program=CvRestore");
const QString AssocGroups[] = {QStringLiteral("[Default Applications]"),
                               QStringLiteral("[Added Associations]")};

QString DataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
QString ConfigHome() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
QString PackageFile() {
  return DataHome() + QStringLiteral("/mime/packages/corvane-cvrestore.xml");
}
QString DesktopFile() {
  return DataHome() + QStringLiteral("/applications/") + QLatin1String(RestoreDesktopId);
}
QString MimeAppsFile() { return ConfigHome() + QStringLiteral("/mimeapps.list"); }

// QSaveFile collects the text in a temporary file and puts it in place only at commit, so a failed
// write leaves the old file as it was. The folder is made first, since it may not exist yet.
bool WriteText(const QString &Path, const QString &Text, QString &Error) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QSaveFile file(Path);
  if (file.open(QIODevice::WriteOnly) && file.write(Text.toUtf8()) >= 0 && file.commit())
    return true;
  Error = SafeFormat(_("Error writing to \"%s\""), {Path});
  return false;
}

// An argument of the Exec key: quoted, with the characters the desktop
// entry format reserves inside quotes escaped, so that no part of
// the path is read as a field code or a further argument.
QString ExecArgument(const QString &Arg) {
  QString quoted;
  for (const QChar c : Arg) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    quoted += c;
  }
  // A single percent sign would start a field code. The backslashes are doubled last, so that
  // those added by the loop are doubled too: "/opt/a$b" is "/opt/a\$b" after the loop and
  // "/opt/a\\$b" in the file.
  quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
  // The desktop file's own escaping of backslashes comes on top.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Without the tool nothing is refreshed and no error is raised. A tool still running after 30
// seconds is ended when p is destroyed.
void RefreshMimeDatabase() {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
  if (tool.isEmpty()) return;
  QProcess p;
  p.start(tool, {DataHome() + QStringLiteral("/mime")});
  p.waitForFinished(30000);
}

// The lines of mimeapps.list with Edit applied to the value lists of the
// association groups; Edit gets the type and the list and changes the list.
bool EditMimeApps(const std::function<void(const QString &, QStringList &)> &Edit,
                  const QStringList &AddTypes, QString &Error) {
  QStringList lines;
  QFile in(MimeAppsFile());
  if (in.open(QIODevice::ReadOnly))
    lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
  in.close();
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (const QString &group : AssocGroups) {
    qsizetype start = lines.indexOf(group);
    // A missing group is appended only when there are types to add, so removing creates no empty
    // group.
    if (start < 0) {
      if (AddTypes.isEmpty()) continue;
      if (!lines.isEmpty()) lines << QString();
      lines << group;
      start = lines.size() - 1;
    }
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('['))) ++end;
    // Types still in this list after the loop have no line in the group and get one at its end.
    QStringList missing = AddTypes;
    for (qsizetype i = start + 1; i < end; ++i) {
      const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
      if (eq <= 0 || lines[i].startsWith(QLatin1Char('#'))) continue;
      const QString type = lines[i].left(eq).trimmed();
      missing.removeAll(type);
      QStringList apps = lines[i].mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
      Edit(type, apps);
      if (apps.isEmpty()) {
        // A list that Edit left empty takes its line away. Both indexes step back, so that the
        // line moving up is looked at next.
        lines.removeAt(i);
        --i;
        --end;
      } else {
        // Setting turns "application/gzip=other.desktop" into
        // "application/gzip=corvane-cvrestore.desktop;other.desktop;". Lines that Edit did not
        // touch are written back in this form as well.
        lines[i] = type + QLatin1Char('=') + apps.join(QLatin1Char(';')) + QLatin1Char(';');
      }
    }
    for (const QString &type : missing) {
      QStringList apps;
      Edit(type, apps);
      if (!apps.isEmpty())
        lines.insert(end++,
                     type + QLatin1Char('=') + apps.join(QLatin1Char(';')) + QLatin1Char(';'));
    }
  }
  return WriteText(MimeAppsFile(), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), Error);
}

}  // namespace

QStringList RestoreMimeTypes() { return {GzType, GzeType, EncType}; }

bool SetFileAssociations(const QString &Executable, QString &Error) {
  const QString package =
      QStringLiteral(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
          "  <mime-type type=\"%1\">\n"
          "    <comment>Packed file made by Corvane</comment>\n"
          "    <glob pattern=\"*.gze\"/>\n"
          "  </mime-type>\n"
          "  <mime-type type=\"%2\">\n"
          "    <comment>Encrypted file made by Corvane</comment>\n"
          "    <glob pattern=\"*.enc\"/>\n"
          "  </mime-type>\n"
          "</mime-info>\n")
          .arg(GzeType, EncType);
  // The text is joined with + and not filled in by arg, so percent signs in the path stay as
  // ExecArgument left them.
  const QString desktop = QStringLiteral(
                              "[Desktop Entry]\nType=Application\nName=CvRestore\n"
                              "Comment=Restore files made by Corvane\n") +
                          QStringLiteral("Exec=") + ExecArgument(Executable) +
                          QStringLiteral(" %f\nTerminal=false\nNoDisplay=true\nMimeType=") +
                          RestoreMimeTypes().join(QLatin1Char(';')) + QStringLiteral(";\n") +
                          OwnerKey + QLatin1Char('\n');
  if (!WriteText(PackageFile(), package, Error) || !WriteText(DesktopFile(), desktop, Error))
    return false;
  RefreshMimeDatabase();
  const QString id = QLatin1String(RestoreDesktopId);
  return EditMimeApps(
      [&](const QString &Type, QStringList &Apps) {
        if (!RestoreMimeTypes().contains(Type)) return;
        // Taken out before it is put in front, so setting twice gives no duplicate and other
        // programs keep their order behind it.
        Apps.removeAll(id);
        Apps.prepend(id);
      },
      RestoreMimeTypes(), Error);
}

bool RemoveFileAssociations(QString &Error) {
  const QString id = QLatin1String(RestoreDesktopId);
  if (!EditMimeApps([&](const QString &, QStringList &Apps) { Apps.removeAll(id); }, {}, Error))
    return false;
  // The desktop entry goes only when it is the one this program wrote.
  QFile desktop(DesktopFile());
  if (desktop.open(QIODevice::ReadOnly)) {
    // The whole line must match. An entry without it stays, and only the choices that named it are
    // gone.
    const bool ours =
        QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n')).contains(OwnerKey);
    desktop.close();
    if (ours && !QFile::remove(DesktopFile())) {
      Error = SafeFormat(_("Error deleting \"%s\""), {DesktopFile()});
      return false;
    }
  }
  if (QFileInfo::exists(PackageFile())) {
    if (!QFile::remove(PackageFile())) {
      Error = SafeFormat(_("Error deleting \"%s\""), {PackageFile()});
      return false;
    }
    RefreshMimeDatabase();
  }
  return true;
}
