/*
 * Builds the zip page and wires it to the restore window with callbacks and signals, so neither
 * class calls the other directly here. Questions, messages and progress go from the page to the
 * window; target changes, reload, selection keys and the restore itself go from the window to the
 * page. The lambdas hold plain pointers to both, so the two must live as long as the callbacks can
 * run.
 */
#include "ZipPageHost.h"

#include "CvRestoreRun.h"
#include "IniFileUtils.h"
#include "RestoreCommandLine.h"
#include "RestoreMainWindow.h"
#include "HistoryList.h"
#include "ZipPage.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>

ZipPage *HostZipPage(RestoreMainWindow &Form) {
  auto *page = new ZipPage;
  RestoreMainWindow *form = &Form;
  page->Caption = Form.windowTitle();
  page->UserPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The window's hooks are read at each call: a test may set them later.
  page->ShowError = [form, page](const QString &Text) {
    if (form->Ui.Error) form->Ui.Error(Text);
  };
  page->ShowInfo = [form](const QString &Text) {
    if (form->Ui.Info) form->Ui.Info(Text);
  };
  page->AskPassword = [form](const QString &Prompt, QString &Password) {
    QByteArray password;
    if (!form->Ui.Password || !form->Ui.Password(Prompt, password)) return false;
    Password = QString::fromUtf8(password);
    return true;
  };
  page->RestoreHooks.ShowFileName = [form](const QString &Name) { form->ShowFileName(Name); };
  page->RestoreHooks.ShowRestoreCount = [form](int Done, int Total) {
    form->ShowRestoreCount(Done, Total);
  };
  // Set once by hand, because the signal connected next reports later changes and not the text
  // already in the box.
  page->SetTarget(Form.cbTarget->currentText());
  QObject::connect(Form.cbTarget, &QComboBox::currentTextChanged, page,
                   [page](const QString &Text) { page->SetTarget(Text); });
  QObject::connect(page, &ZipPage::Activated, page, [form, page] {
    page->Caption = form->windowTitle();
    page->Source = form->SourceFolder();
  });
  // Switched to, or started on, the zip page: its archive is listed (or
  // asked for) once the window shows the page.
  QObject::connect(Form.bbZipMode, &QPushButton::clicked, page, [page] {
    // The zero timer lets the window's other click handlers finish first; with page as its context
    // the call is dropped if the page is destroyed meanwhile.
    QTimer::singleShot(0, page, [page] {
      if (page->isVisible()) page->ActivatePage();
    });
  });
  QTimer::singleShot(0, page, [form, page] {
    if (form->ZipPageActive()) page->ActivatePage();
  });
  Form.SelectAllZipFiles = [page](bool All) { page->SelectAllZipFiles(All); };
  Form.ReloadZip = [page] { page->LoadZipArchives(page->edZipArchive->currentText()); };
  Form.SetZipPage(page, [form, page](TRestoreRun &Run, bool &ShowLog) {
    const ZipRestoreCounts counts = page->RestoreFromZip(Run);
    form->ShowSummary(counts.Copied, counts.Examined, counts.Errors, ShowLog);
  });
  Form.AddSettings([page](const TMemIniFile &Ini) { page->ReadSettings(Ini); },
                   [page](TMemIniFile &Ini) { page->WriteSettings(Ini); });
  // A single archive named on the command line (or the mask of its folder).
  const QString archive = Form.CommandLine().ZipArchive;
  // Placed after AddSettings, so the command-line archive replaces a name the settings have put in
  // the box.
  if (!archive.isEmpty()) {
    page->rbZipFile->setChecked(true);
    page->edZipArchive->setCurrentText(archive);
  }
  return page;
}
