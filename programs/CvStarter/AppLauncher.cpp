/*
 * Lets the user pick a program and an account and hands both back once the program passes the
 * checks; nothing is started here. A start button sets Mode and calls done(mrOk), which checks the
 * field of that mode, keeps the dialog open on an error and otherwise stores the arguments in
 * FArgv for Execute to pass on. LoadFromIni fills the fields and remembers file and section, which
 * SaveToIni, also called by the destructor, writes back. The history has no list of its own: the
 * items of cbApp are the history.
 */
#include "AppLauncher.h"

#include "IconButtons.h"
#include "IniFileUtils.h"
#include "ShowMessageDlg.h"
#include "Translation.h"
#include "WinShell.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>

namespace {

// The limit holds when the history is read, extended and written.
constexpr int MaxHistory = 50;

// isFile is needed beside isExecutable because folders usually carry the execute bit too. A
// relative path fails even if it exists, as its meaning would depend on the current directory.
bool IsExecutableProgram(const QString &Path) {
  const QFileInfo info(Path);
  return QDir::isAbsolutePath(Path) && info.exists() && info.isFile() && info.isExecutable();
}

}  // namespace

// Argv is filled before the checks, so it holds the split words even when the result is false. The
// line "/opt/my app/run" -x gives two items, /opt/my app/run and -x. PATH is not searched: a bare
// vi is refused.
bool SplitLauncherCommand(const QString &Line, QStringList &Argv, QString &Error) {
  Argv = QProcess::splitCommand(Line);
  if (Argv.isEmpty()) {
    Error = _("No program specified");
    return false;
  }
  const QString &program = Argv.first();
  if (!QDir::isAbsolutePath(program)) {
    Error = SafeFormat(_("Not an absolute path: %s"), {program});
    return false;
  }
  if (!IsExecutableProgram(program)) {
    Error = SafeFormat(_("Program not found or not executable: %s"), {program});
    return false;
  }
  return true;
}

TAppDialog::TAppDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("AppDialog"));
  setWindowTitle(_("Start an application under different user account"));
  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(_("User selected file manager"), this), 0, 0, 1, 3);
  edFileMgr = new QLineEdit(this);
  edFileMgr->setObjectName(QStringLiteral("edFileMgr"));
  bbSelFileMgr = new IconButton(QStringLiteral("..."), this);
  bbSelFileMgr->setToolTip(_("Select file manager"));
  bbStartFileMgr = new IconButton(_("Start"), this);
  bbStartFileMgr->setToolTip(_("Run file manager"));
  grid->addWidget(edFileMgr, 1, 0);
  grid->addWidget(bbSelFileMgr, 1, 1);
  grid->addWidget(bbStartFileMgr, 1, 2);
  grid->addWidget(new QLabel(_("Other application"), this), 2, 0, 1, 3);
  cbApp = new QComboBox(this);
  cbApp->setObjectName(QStringLiteral("cbApp"));
  cbApp->setEditable(true);
  // Enter in the edit field must not add the raw text to the list; AddToHistory does that with
  // trimming, duplicate removal and the limit.
  cbApp->setInsertPolicy(QComboBox::NoInsert);
  bbSelApp = new IconButton(QStringLiteral("..."), this);
  bbSelApp->setToolTip(_("Select application"));
  bbStartApp = new IconButton(_("Start"), this);
  bbStartApp->setToolTip(_("Run selected application"));
  grid->addWidget(cbApp, 3, 0);
  grid->addWidget(bbSelApp, 3, 1);
  grid->addWidget(bbStartApp, 3, 2);
  grid->addWidget(new QLabel(_("User account:"), this), 4, 0, 1, 3);
  edAccount = new QLineEdit(this);
  grid->addWidget(edAccount, 5, 0);
  CloseBtn = new IconButton(_("Close"), this);
  grid->addWidget(CloseBtn, 5, 2);
  grid->setColumnStretch(0, 1);
  setLayout(grid);
  resize(520, sizeHint().height());

  // Both functions are replaceable members, so done and SelectProgram can run without a message
  // box or a file dialog.
  ShowError = [](const QString &Text) { ShowErrorMsg(Text); };
  ChooseProgram = [this](const QString &Title, const QString &Dir) {
    return QFileDialog::getOpenFileName(this, Title, Dir, _("Programs") + QStringLiteral(" (*)"));
  };
  // Mode has to be set before done, which reads it to choose the field to check.
  connect(bbStartFileMgr, &QAbstractButton::clicked, this, [this] {
    Mode = amFileMgr;
    done(mrOk);
  });
  connect(bbStartApp, &QAbstractButton::clicked, this, [this] {
    Mode = amApp;
    done(mrOk);
  });
  connect(CloseBtn, &QAbstractButton::clicked, this, [this] { done(mrCancel); });
  connect(bbSelFileMgr, &QAbstractButton::clicked, this, [this] { SelectProgram(true); });
  connect(bbSelApp, &QAbstractButton::clicked, this, [this] { SelectProgram(false); });
}

// The child widgets still exist here, as the base class deletes them later, so SaveToIni can read
// the fields.
TAppDialog::~TAppDialog() {
  if (!FIniName.isEmpty()) SaveToIni();
}

void TAppDialog::LoadFromIni(const QString &AIniName, const QString &ASection) {
  FIniName = AIniName;
  FSection = ASection;
  const TMemIniFile ini(AIniName);
  QStringList history;
  for (int i = 0; i < MaxHistory; ++i) {
    const QString line = ini.ReadString(ASection, QStringLiteral("App%1").arg(i), QString());
    // The first gap ends the history: with App0, App1 and App3 stored, App3 is not read, and the
    // next save drops it.
    if (line.isEmpty()) break;
    history << line;
  }
  cbApp->clear();
  cbApp->addItems(history);
  move(ini.ReadInteger(ASection, QStringLiteral("Left"), x()),
       ini.ReadInteger(ASection, QStringLiteral("Top"), y()));
  const int h = ini.ReadInteger(ASection, QStringLiteral("Height"), height());
  // A stored height below the current one is ignored so that the rows keep their room: 150 stored
  // against 210 now gives 210. The width is taken as stored.
  resize(ini.ReadInteger(ASection, QStringLiteral("Width"), width()), qMax(h, height()));
  edFileMgr->setText(ini.ReadString(ASection, QStringLiteral("FileManager"), QString()));
  // Comes after addItems, since filling an empty combo box selects its first item and would
  // replace this text.
  cbApp->setEditText(ini.ReadString(ASection, QStringLiteral("Application"), QString()));
}

void TAppDialog::SaveToIni() {
  if (FIniName.isEmpty()) return;
  // The starter's settings file: its encoding is kept, and it may hold the
  // mail password, so it stays readable by its owner only.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
  ini.SetPrivateFile(true);
  // Without this, a history that shrank from five to three entries would leave App3 and App4
  // behind for the next load. The account is not stored.
  ini.EraseSection(FSection);
  ini.WriteInteger(FSection, QStringLiteral("Top"), y());
  ini.WriteInteger(FSection, QStringLiteral("Left"), x());
  ini.WriteInteger(FSection, QStringLiteral("Height"), height());
  ini.WriteInteger(FSection, QStringLiteral("Width"), width());
  ini.WriteString(FSection, QStringLiteral("FileManager"), edFileMgr->text());
  ini.WriteString(FSection, QStringLiteral("Application"), cbApp->currentText());
  for (int i = 0; i < qMin(cbApp->count(), MaxHistory); ++i)
    ini.WriteString(FSection, QStringLiteral("App%1").arg(i), cbApp->itemText(i));
  ini.UpdateFile();
}

void TAppDialog::AddToHistory(const QString &Line) {
  const QString text = Line.trimmed();
  if (text.isEmpty()) return;
  // Runs backwards because a removal shifts the items behind it. The comparison is exact, so the
  // same program with other arguments stays a separate entry.
  for (int i = cbApp->count() - 1; i >= 0; --i)
    if (cbApp->itemText(i) == text) cbApp->removeItem(i);
  cbApp->insertItem(0, text);
  while (cbApp->count() > MaxHistory) cbApp->removeItem(cbApp->count() - 1);
  // Also puts the line into the edit field, which is how a program chosen in SelectProgram appears
  // there.
  cbApp->setCurrentIndex(0);
}

void TAppDialog::SelectProgram(bool FileManager) {
  QString current = FileManager ? edFileMgr->text() : cbApp->currentText();
  if (!FileManager) {
    // The start folder comes from the program alone, without its arguments: /usr/bin/vi -R opens
    // /usr/bin.
    const QStringList argv = QProcess::splitCommand(current);
    current = argv.isEmpty() ? QString() : argv.first();
  }
  const QString dir =
      current.isEmpty() ? GetProgramFilesFolder(0) : QFileInfo(current).absolutePath();
  const QString chosen =
      ChooseProgram(FileManager ? _("Select file manager") : _("Select application"), dir);
  if (chosen.isEmpty()) return;
  if (FileManager) {
    edFileMgr->setText(chosen);
  } else {
    // Quoted as splitCommand reads it back when the path holds a blank.
    QString line = chosen;
    if (line.contains(u' ')) line = u'"' + line + u'"';
    AddToHistory(line);
  }
}

// User keeps its value on cancel. When exec returns mrOk, done has already stored FArgv.
bool TAppDialog::Execute(QString &User, QStringList &Argv) {
  edAccount->setText(User);
  if (exec() != mrOk) return false;
  User = edAccount->text().trimmed();
  Argv = FArgv;
  return true;
}

void TAppDialog::done(int r) {
  if (r == mrOk) {
    QString error;
    QStringList argv;
    bool ok;
    if (Mode == amFileMgr) {
      // The file manager field is one path: no arguments, no splitting.
      const QString path = edFileMgr->text().trimmed();
      ok = IsExecutableProgram(path);
      argv = {path};
      if (!ok) error = _("Please specify a file manager!");
    } else {
      ok = SplitLauncherCommand(cbApp->currentText(), argv, error);
      if (!ok) error = _("Please specify an application!") + QStringLiteral("\n") + error;
    }
    if (!ok) {
      ShowError(error);
      // Without the call of the base class the dialog keeps running and the entry can be
      // corrected.
      return;
    }
    // Reached only after the checks, so a refused command line does not enter the history.
    if (Mode == amApp) AddToHistory(cbApp->currentText());
    FArgv = argv;
  }
  TModalForm::done(r);
}
