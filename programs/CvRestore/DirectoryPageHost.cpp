/*
 * Builds the whole-directory and schedule pages and wires them into the main window. Both pages
 * reach the window through closures that hold a plain pointer to it, so the window must outlive
 * them. The schedule page is built on the directory page's filter, and a filter edit started there
 * runs on the directory page, whose signal then refreshes the schedule page's text. Folder
 * changes, the help key, the two restore modes and the settings are connected in the same call.
 */
#include "DirectoryPageHost.h"

#include "DirectoryPage.h"
#include "IniFileUtils.h"
#include "RestoreMainWindow.h"
#include "SchedulePage.h"

#include "CvUtilsUi.h"
#include "RestoreHelpers.h"

#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>

namespace {

// The window's hooks are read at each call: a test may set them later.
void UseWindowHooks(RestoreMainWindow *Form, TSourcePageHooks &Page) {
  // Calling an empty std::function throws, so without an Error hook the message is dropped
  // instead.
  Page.ShowError = [Form](const QString &Text) {
    if (Form->Ui.Error) Form->Ui.Error(Text);
  };
  // Without a Confirm hook the answer counts as No.
  Page.Confirm = [Form](const QString &Text) { return Form->Ui.Confirm && Form->Ui.Confirm(Text); };
  Page.ShowFileName = [Form](const QString &Name) { Form->ShowFileName(Name); };
  Page.ShowRestoreCount = [Form](int Done, int Total) { Form->ShowRestoreCount(Done, Total); };
  Page.SourceFolder = [Form] { return Form->SourceFolder(); };
  Page.UnpackOptions = [Form] { return Form->CurrentOptions(); };
}

}  // namespace

QString RestoreHelpTopic(bool ZipPage) {
  return ZipPage ? QStringLiteral("cv-restore.html#zip") : QStringLiteral("cv-restore.html#cvrest");
}

TDirectoryPages HostDirectoryPages(RestoreMainWindow &Form) {
  RestoreMainWindow *form = &Form;
  auto *dir = new TDirectoryPage;
  auto *sched = new TSchedulePage(dir->FileFilter);
  UseWindowHooks(form, *dir);
  UseWindowHooks(form, *sched);
  sched->EditFilter = [dir] { dir->bbFilterClick(); };
  QObject::connect(dir, &TDirectoryPage::FilterChanged, sched,
                   [sched] { sched->ShowFilterText(); });
  // ShowLog goes in as the preset and comes back as the answer; without a Summary hook it keeps
  // its value.
  sched->ShowDone = [form](const QString &Text, bool &ShowLog) {
    if (form->Ui.Summary) ShowLog = form->Ui.Summary(Text, false, {}, ShowLog);
  };
  sched->ShowErrors = [form](const QString &Text, const QStringList &Details) {
    if (form->Ui.Summary) form->Ui.Summary(Text, true, Details, false);
  };
  QObject::connect(Form.edFolder, &QComboBox::currentTextChanged, dir,
                   [dir](const QString &Text) { dir->SourceChanged(Text); });
  // The connection above reports later changes only, so the folder already in the box is passed on
  // once by hand.
  dir->SourceChanged(Form.SourceFolder());
  // Schedules are scanned in folders only: a zip place chosen there is a
  // whole-directory source.
  const auto zipToDirectory = [form] {
    if (form->rbSched->isChecked() && IsZipPath(form->SourceFolder())) {
      form->rbDirs->setChecked(true);
      form->SelectSourcePage(1);
    }
  };
  // These signals come when a choice or an entry is finished; currentTextChanged would switch
  // pages in the middle of typing.
  QObject::connect(Form.edFolder, &QComboBox::activated, dir, zipToDirectory);
  // lineEdit() is null for a combo box that is not editable.
  if (QLineEdit *edit = Form.edFolder->lineEdit())
    QObject::connect(edit, &QLineEdit::editingFinished, dir, zipToDirectory);
  auto *help = new QShortcut(QKeySequence::HelpContents, &Form);
  QObject::connect(help, &QShortcut::activated, dir,
                   [form] { ShowHelpTopic(RestoreHelpTopic(form->ZipPageActive())); });

  Form.SetDirectoryPage(dir, [form, dir](TRestoreRun &Run, bool &ShowLog) {
    const TDirectoryRunResult r = dir->RestoreWholeDirectory(Run, form->SourceFolder());
    if (r.Done) form->ShowSummary(r.Restored, r.Examined, r.Errors, ShowLog);
  });
  Form.SetSchedulePage(sched, [form, sched](TRestoreRun &Run, bool &ShowLog) {
    sched->RestoreFromSchedule(&Run, form->SourceFolder(), Run.Options, smRestore, ShowLog);
  });
  Form.AddSettings(
      [dir, sched](const TMemIniFile &Ini) {
        dir->ReadSettings(Ini);
        sched->ReadSettings(Ini);
      },
      [dir, sched](TMemIniFile &Ini) {
        dir->WriteSettings(Ini);
        sched->WriteSettings(Ini);
      });
  return {dir, sched};
}
