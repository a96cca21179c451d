/*
 * Lets the user name a file viewer and a comparison program with its options, by typing or through
 * a file dialog. Execute loads the three texts into the fields, runs the dialog and copies them
 * back on OK. Both browse buttons go through SelectProgram, and a chosen comparison program also
 * resets the options through SetCompareProgram. The file dialog for the comparison program starts
 * from an installed one if the field is empty.
 */
#include "ExternalViewerDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// The values are positions in the icon list built by the constructor, so the order here and there
// must stay the same: glOpen is 2, which is "doc-open".
enum Glyph { glOk, glCancel, glOpen };
}  // namespace

TExternalViewerDialog::TExternalViewerDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ExternalViewerDialog"));
  setWindowTitle(_("Select external programs"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("doc-open")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *main = new QVBoxLayout(this);

  auto *gbViewer = new QGroupBox(_("External viewer:"), this);
  gbViewer->setObjectName(QStringLiteral("gbViewer"));
  auto *viewer = new QGridLayout(gbViewer);
  edViewer = new QLineEdit(gbViewer);
  edViewer->setObjectName(QStringLiteral("edViewer"));
  edViewer->setToolTip(_("External viewer:"));
  btViewer = new IconButton(gbViewer);
  btViewer->setObjectName(QStringLiteral("btViewer"));
  btViewer->SetImages(imlGlyphs);
  btViewer->SetImageIndex(glOpen);
  btViewer->setToolTip(_("Select external viewer"));
  auto *label1 =
      new QLabel(_("Leave this field empty if you want to use the default file associations of the "
                   "desktop."),
                 gbViewer);
  label1->setWordWrap(true);
  viewer->addWidget(edViewer, 0, 0);
  viewer->addWidget(btViewer, 0, 1);
  viewer->addWidget(label1, 1, 0, 1, 2);
  main->addWidget(gbViewer);

  auto *gbCompare = new QGroupBox(_("External program for file comparison:"), this);
  gbCompare->setObjectName(QStringLiteral("gbCompare"));
  auto *compare = new QGridLayout(gbCompare);
  edCompare = new QLineEdit(gbCompare);
  edCompare->setObjectName(QStringLiteral("edCompare"));
  edCompare->setToolTip(_("External program for file comparison:"));
  btCompare = new IconButton(gbCompare);
  btCompare->setObjectName(QStringLiteral("btCompare"));
  btCompare->SetImages(imlGlyphs);
  btCompare->SetImageIndex(glOpen);
  btCompare->setToolTip(_("Select program to compare files"));
  auto *laOptions = new QLabel(_("Command line options for file comparison:"), gbCompare);
  edOptions = new QLineEdit(gbCompare);
  edOptions->setObjectName(QStringLiteral("edOptions"));
  edOptions->setToolTip(_("Command line options for file comparison:"));
  laOptions->setBuddy(edOptions);
  auto *label2 =
      new QLabel(_("You can use a program such as Meld or KDiff3 to compare a saved file with the "
                   "current version."),
                 gbCompare);
  label2->setWordWrap(true);
  compare->addWidget(edCompare, 0, 0);
  compare->addWidget(btCompare, 0, 1);
  compare->addWidget(laOptions, 1, 0, 1, 2);
  compare->addWidget(edOptions, 2, 0, 1, 2);
  compare->addWidget(label2, 3, 0, 1, 2);
  main->addWidget(gbCompare);

  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, glOk, glCancel, OKBtn, CancelBtn);
  connect(btViewer, &QPushButton::clicked, this, &TExternalViewerDialog::btViewerClick);
  connect(btCompare, &QPushButton::clicked, this, &TExternalViewerDialog::btCompareClick);
  resize(460, sizeHint().height());
  // The height is fixed at what the layout asks for, so that the user can only widen the window.
  setFixedHeight(sizeHint().height());
}

bool TExternalViewerDialog::Execute(QString &ViewProg, QString &CompProg, QString &CompOpt) {
  edViewer->setText(ViewProg);
  edCompare->setText(CompProg);
  edOptions->setText(CompOpt);
  // The caller's strings are written only after OK; any other end leaves them as they were.
  if (exec() != mrOk) return false;
  ViewProg = edViewer->text();
  CompProg = edCompare->text();
  CompOpt = edOptions->text();
  return true;
}

// Returns the chosen path, or an empty string on cancel, which the callers take as "leave the
// field alone". With Current "/usr/bin/meld" the dialog opens in /usr/bin; a bare "meld" has no
// folder of its own, so absolutePath gives the working directory of the process.
QString TExternalViewerDialog::SelectProgram(const QString &Current, const QString &Title,
                                             const QString &Proposal) {
  QString folder = Current.isEmpty() ? ProgramFilesDir : QFileInfo(Current).absolutePath();
  // The proposal counts only while the field is empty; a program already entered has precedence.
  if (Current.isEmpty() && !Proposal.isEmpty()) folder = QFileInfo(Proposal).absolutePath();
  // Programs on Linux carry no extension: every executable file is offered.
  QFileDialog dialog(this, Title, folder);
  if (Current.isEmpty() && !Proposal.isEmpty()) dialog.selectFile(Proposal);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // ReadOnly stops the dialog from creating, renaming or deleting files while a program is picked.
  dialog.setOption(QFileDialog::ReadOnly);
  // AllDirs keeps the folders listed whatever the name filter says, so the user can still move
  // through the tree.
  dialog.setFilter(QDir::Executable | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Files);
  dialog.setNameFilter(_("Programs") + QStringLiteral(" (*)"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

void TExternalViewerDialog::btViewerClick() {
  const QString file = SelectProgram(edViewer->text(), _("Select external file viewer"), QString());
  if (!file.isEmpty()) edViewer->setText(file);
}

// The options are replaced at each call, so options typed for the former program are lost. The
// test looks at the whole path and ignores case: "/opt/WinMerge/WinMergeU.exe" gets the switches,
// "/usr/bin/meld" gets an empty field.
void TExternalViewerDialog::SetCompareProgram(const QString &FileName) {
  edCompare->setText(FileName);
  edOptions->setText(FileName.contains(QStringLiteral("winmerge"), Qt::CaseInsensitive)
                         ? QStringLiteral("/e /x /s /u /wl /wr")
                         : QString());
}

void TExternalViewerDialog::btCompareClick() {
  // The installed program is searched for at each click, but SelectProgram uses it only when the
  // field is empty.
  const QString file = SelectProgram(
      edCompare->text(), _("Select external file-comparison program"), InstalledCompareProgram());
  if (!file.isEmpty()) SetCompareProgram(file);
}

// The order of the names is the order of preference: with both kdiff3 and meld installed, meld is
// returned. findExecutable looks through PATH and gives the absolute path, which SelectProgram
// needs to derive a folder.
QString InstalledCompareProgram() {
  for (const char *name : {"meld", "kdiff3", "kompare", "diffuse"}) {
    const QString path = QStandardPaths::findExecutable(QLatin1String(name));
    if (!path.isEmpty()) return path;
  }
  return {};
}

bool ShowExternalViewerDialog(QString &ViewProg, QString &CompProg, QString &CompOpt) {
  TExternalViewerDialog dialog(MainForm());
  return dialog.Execute(ViewProg, CompProg, CompOpt);
}
