// The window of CvDevices, offscreen, on simulated devices.
#include "ConfirmFilesDlg.h"
#include "CvDevicesTestHelpers.h"
#include "DesktopEntry.h"
#include "DeviceMain.h"
#include "DeviceTaskFile.h"
#include "IconButtons.h"
#include "PlaceHoldersUi.h"
#include "PortableDeviceSimulated.h"
#include "PortableDeviceUtils.h"
#include "PortableDeviceUtilsContent.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "WinShell.h"

#include "DialogDriverHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace TestEnv;

namespace {

// A window on the devices of Root, shown, its start timer's work done; it
// starts from the defaults, whatever a window of another test saved.
std::unique_ptr<TMainForm> OpenWindow(const SimRoot &Root, const QStringList &Args = {}) {
  QFile::remove(DeviceProgramFolders().SettingsDir + "CvDevices.ini");
  auto form =
      std::make_unique<TMainForm>(Args, std::make_unique<SimulatedDeviceBackend>(Root.Path()));
  form->show();
  form->tmStart->stop();
  form->tmStartTimer();
  return form;
}

QStringList LogLines(const TMainForm &Form) { return Form.meProgress->toPlainText().split('\n'); }

QStringList Texts(const QTreeWidgetItem *Node) {
  QStringList texts;
  for (int i = 0; i < Node->childCount(); ++i) texts << Node->child(i)->text(0);
  return texts;
}

QStringList FileColumn(const TMainForm &Form) {
  QStringList names;
  for (int i = 0; i < Form.lvFiles->topLevelItemCount(); ++i)
    names << Form.lvFiles->topLevelItem(i)->text(0);
  return names;
}

QTreeWidgetItem *Node(const TMainForm &Form, const QStringList &Path) {
  QTreeWidgetItem *node = Form.tvObjects->topLevelItem(0);
  for (const QString &part : Path) {
    QTreeWidgetItem *next = nullptr;
    for (int i = 0; node && i < node->childCount(); ++i)
      if (node->child(i)->text(0) == part) next = node->child(i);
    node = next;
  }
  EXPECT_NE(node, nullptr) << Path.join('/').toStdString();
  return node;
}

void AnswerNext(const QString &Caption, QString *Text = nullptr) {
  DialogDriver::OnNext<TShowMsgDialog>([Caption, Text](TShowMsgDialog *Box) {
    if (Text) *Text = DialogDriver::MessageText(Box);
    DialogDriver::Answer(Box, Caption);
  });
}

}  // namespace

TEST(DeviceMain, CommandLine) {
  const QString tasks = "/docs/Corvane/";
  TDeviceCommandLine c = ParseDeviceCommandLine({"/f", "/c", "phone"}, tasks);
  EXPECT_TRUE(c.ForceTask && c.CloseProg && !c.UseDarkMode);
  EXPECT_EQ(c.TaskName, "/docs/Corvane/phone.dvj");
  c = ParseDeviceCommandLine({"-DARK", "sub/Phone.DVJ", "-fo"}, tasks);
  EXPECT_TRUE(c.UseDarkMode && c.ForceTask && !c.CloseProg);
  EXPECT_EQ(c.TaskName, "/docs/Corvane/sub/Phone.DVJ");
  // A path is no option; the last task wins.
  c = ParseDeviceCommandLine({"first", "/home/u/tasks/second.dvj"}, tasks);
  EXPECT_EQ(c.TaskName, "/home/u/tasks/second.dvj");
  EXPECT_FALSE(c.ForceTask);
  // The empty name abbreviates the first keyword; a switch takes no value.
  c = ParseDeviceCommandLine({"-", "-force:1"}, tasks);
  EXPECT_TRUE(c.UseDarkMode && !c.ForceTask);
}

TEST(DeviceMain, ListsTheDevicesAndShowsTheTreeAndTheFilesOfOne) {
  PhoneFixture phone;
  auto form = OpenWindow(phone.Root);
  ASSERT_EQ(form->lbDevices->count(), 1);
  EXPECT_EQ(form->lbDevices->item(0)->text(), "Phone");
  EXPECT_EQ(LogLines(*form), (QStringList{"  Loading device list", "    1 portable device found"}));

  form->SelectDevice(0, true);
  EXPECT_EQ(form->gbDevice->title(), "Phone");
  EXPECT_EQ(form->laManu->text(), "Google");
  EXPECT_EQ(form->laType->text(), "Phone");
  EXPECT_EQ(form->laPower->text(), "Battery (76%)");
  const QStringList log = LogLines(*form);
  EXPECT_TRUE(log.contains("  Selected: Phone"));
  EXPECT_TRUE(log.contains("    13 objects found")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("    5 directories found"));
  EXPECT_TRUE(form->imgWarning->isHidden());
  // The device, its storages (all selected), their folders sorted by name.
  QTreeWidgetItem *root = form->tvObjects->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), "Phone");
  EXPECT_EQ(Texts(root), (QStringList{"Internal", "SD"}));
  EXPECT_EQ(Texts(Node(*form, {"Internal"})), (QStringList{"DCIM", "Music"}));
  EXPECT_EQ(form->SelectedObjects(), (QList<int>{phone.Index("Internal"), phone.Index("SD")}));

  // The files of a folder; the sizes sort largest first, then again the
  // other way; the names first A to Z.
  form->ShowFiles(phone.Index("Internal/DCIM/Camera"));
  EXPECT_EQ(form->laFiles->text(), "Files (2)");
  EXPECT_EQ(FileColumn(*form), (QStringList{"clip.mp4", "photo.jpg"}));
  EXPECT_FALSE(form->lvFiles->topLevelItem(0)->icon(0).isNull());
  form->lvFilesColumnClick(2);
  EXPECT_EQ(FileColumn(*form), (QStringList{"photo.jpg", "clip.mp4"}));
  form->lvFilesColumnClick(2);
  EXPECT_EQ(FileColumn(*form), (QStringList{"clip.mp4", "photo.jpg"}));
  form->lvFilesColumnClick(0);
  EXPECT_EQ(FileColumn(*form), (QStringList{"clip.mp4", "photo.jpg"}));
  form->lvFilesColumnClick(0);
  EXPECT_EQ(FileColumn(*form), (QStringList{"photo.jpg", "clip.mp4"}));
}

TEST(DeviceMain, BatteryPicturesAndUnreadableFolders) {
  SimRoot root;
  const struct {
    const char *ini;
    int picture;
  } cases[] = {{"PowerSource=0\nPowerLevel=76", 3},
               {"PowerSource=0\nPowerLevel=75", 2},
               {"PowerSource=0\nPowerLevel=26", 1},
               {"PowerSource=0\nPowerLevel=25", 0},
               {"PowerSource=1\nPowerLevel=100", -1}};
  for (int i = 0; i < 5; ++i)
    root.AddDevice(QString("d%1").arg(i), QString("[Device]\nName=D%1\nSerial=%1\n%2\n"
                                                  "[Unlistable]\nS/locked=5\n")
                                              .arg(i)
                                              .arg(cases[i].ini));
  root.AddFolder("d0/S/locked");
  auto form = OpenWindow(root);
  ASSERT_EQ(form->lbDevices->count(), 5);
  for (int i = 0; i < 5; ++i) {
    form->SelectDevice(i, false);
    EXPECT_EQ(form->imgBattery->property("picture").toInt(), cases[i].picture) << i;
    EXPECT_EQ(form->imgBattery->isVisible(), cases[i].picture >= 0) << i;
  }
  form->SelectDevice(0, false);
  EXPECT_FALSE(form->imgWarning->isHidden());
  EXPECT_TRUE(LogLines(*form).contains("* Errors occurred when reading the directory structure:"));
  EXPECT_TRUE(form->SelectedObjects().isEmpty());
}

TEST(DeviceMain, SettingsControls) {
  PhoneFixture phone;
  auto form = OpenWindow(phone.Root);
  // Compression: "as zip" only with "Compress files".
  EXPECT_FALSE(form->cbZipComp->isVisible());
  form->cbComp->click();
  EXPECT_TRUE(form->cbZipComp->isVisible() && form->NoCompList->isVisible());
  EXPECT_EQ(form->NoCompList->count(), 36);
  form->cbZipComp->click();
  form->cbComp->click();
  EXPECT_FALSE(form->cbZipComp->isVisible());
  EXPECT_FALSE(form->cbZipComp->isChecked());
  form->cbComp->click();
  EXPECT_FALSE(form->cbZipComp->isChecked());

  // The time slot shows what its mode needs.
  const struct {
    TTimeMode mode;
    bool from, to, days;
  } modes[] = {{tmAll, false, false, false},    {tmNewer, true, false, false},
               {tmOlder, false, true, false},   {tmSpan, true, true, false},
               {tmToday, true, false, false},   {tmLastDays, false, false, true},
               {tmPrevDays, false, false, true}};
  for (const auto &m : modes) {
    form->cbTimeSlot->setCurrentIndex(m.mode);
    emit form->cbTimeSlot->activated(m.mode);
    EXPECT_EQ(form->Settings.TmPeriod.Mode, m.mode);
    EXPECT_EQ(form->FromDate->isVisible(), m.from) << int(m.mode);
    EXPECT_EQ(form->ToDate->isVisible(), m.to) << int(m.mode);
    EXPECT_EQ(form->reDays->isVisible(), m.days) << int(m.mode);
    EXPECT_EQ(form->lbFrom->isVisible(), m.mode == tmSpan) << int(m.mode);
  }
  // The first day past the last moves the last to the day after; the last
  // before the first moves the first to it.
  form->cbTimeSlot->setCurrentIndex(tmSpan);
  emit form->cbTimeSlot->activated(tmSpan);
  form->ToDate->setDate(QDate(2024, 1, 31));
  form->FromDate->setDate(QDate(2024, 1, 1));
  form->FromDate->setDate(QDate(2024, 2, 10));
  EXPECT_EQ(form->ToDate->date(), QDate(2024, 2, 11));
  form->ToDate->setDate(QDate(2024, 1, 5));
  EXPECT_EQ(form->FromDate->date(), QDate(2024, 1, 5));
  // "Today from" keeps the time of day to the minute, the dates stay.
  form->cbTimeSlot->setCurrentIndex(tmToday);
  emit form->cbTimeSlot->activated(tmToday);
  form->FromDate->setTime(QTime(7, 45, 30));
  form->ReadTimeSlot();
  EXPECT_EQ(form->Settings.TmPeriod.DayTime, QTime(7, 45));
  EXPECT_EQ(form->Settings.TmPeriod.Dat1, QDate(2024, 1, 5));

  // A placeholder inserted while the box never had the focus goes last.
  form->edDestDir->setEditText("/backup/");
  DialogDriver::OnNext<TPlaceHolderDialog>([](TPlaceHolderDialog *d) {
    d->Groups[d->ActivePage()].Items.at(0)->click();
    d->btnOk->click();
  });
  form->bbPhDirClick();
  EXPECT_EQ(form->edDestDir->currentText(), "/backup/%device%");

  // Reset: the rule, the compression, the filter and the time slot; the
  // destination and the archive box stay.
  form->OverwriteGroup->button(orAll)->click();
  form->cbArchive->setChecked(true);
  form->Settings.Filter.SetMode(fmInclude);
  AnswerNext("&Yes");
  form->bbResetClick();
  EXPECT_TRUE(form->OverwriteGroup->button(orOlder)->isChecked());
  EXPECT_FALSE(form->cbComp->isChecked());
  EXPECT_EQ(form->Settings.Filter.Mode(), fmOff);
  EXPECT_EQ(form->edFilterMask->text(), "All files");
  EXPECT_EQ(form->cbTimeSlot->currentIndex(), int(tmAll));
  EXPECT_EQ(form->edDestDir->currentText(), "/backup/%device%");
  EXPECT_TRUE(form->cbArchive->isChecked());
}

TEST(DeviceMain, ATaskIsSavedAndLoadedWithItsDeviceAndFolders) {
  PhoneFixture phone;
  const QString file = makeTempDir("tasks") + "/phone.dvj";
  {
    auto form = OpenWindow(phone.Root);
    form->SelectDevice(0, false);
    form->edDestDir->setEditText(phone.Out + "/%device%");
    Node(*form, {"SD"})->setSelected(true);
    Node(*form, {"Internal", "DCIM"})->setSelected(true);
    form->cbComp->click();
    form->cbTimeSlot->setCurrentIndex(tmLastDays);
    emit form->cbTimeSlot->activated(tmLastDays);
    form->reDays->setValue(14);
    ASSERT_TRUE(form->SaveTask(file));
    EXPECT_EQ(form->EditStatus, esSaved);
    EXPECT_FALSE(form->bbSave->isEnabled());
  }
  TDeviceTask task;
  ASSERT_TRUE(ReadDeviceTask(file, task));
  EXPECT_EQ(task.DeviceName, "Phone");
  EXPECT_EQ(task.DeviceId, "mtp:18d1:4ee1:P1");
  EXPECT_EQ(task.Dirs, (QStringList{"SD", "Internal/DCIM"}));
  EXPECT_TRUE(task.Settings.Compress);
  EXPECT_EQ(task.Settings.TmPeriod.Days, 14);

  auto form = OpenWindow(phone.Root);
  ASSERT_TRUE(form->LoadTask(file));
  EXPECT_EQ(form->EditStatus, esSaved);
  EXPECT_TRUE(form->bbShortcut->isEnabled());
  EXPECT_EQ(form->SelectedObjects(), (QList<int>{phone.Index("SD"), phone.Index("Internal/DCIM")}));
  EXPECT_EQ(form->edDestDir->currentText(), phone.Out + "/%device%");
  EXPECT_TRUE(form->cbComp->isChecked());
  EXPECT_EQ(form->cbTimeSlot->currentIndex(), int(tmLastDays));
  EXPECT_TRUE(form->reDays->isVisible());
  EXPECT_EQ(FileColumn(*form), QStringList{});  // SD itself holds no files

  // Only the number of days changed, then "Save".
  form->reDays->setValue(21);
  EXPECT_EQ(form->EditStatus, esChanged);
  EXPECT_TRUE(form->bbSave->isEnabled());
  form->bbSave->click();
  ASSERT_TRUE(ReadDeviceTask(file, task));
  EXPECT_EQ(task.Settings.TmPeriod.Days, 21);

  // Space shows a folder's files without a change; a click is a change.
  form->tvObjects->setCurrentItem(Node(*form, {"Internal", "DCIM", "Camera"}), 0,
                                  QItemSelectionModel::NoUpdate);
  QTest::keyClick(form->tvObjects, Qt::Key_Space);
  EXPECT_EQ(FileColumn(*form), (QStringList{"clip.mp4", "photo.jpg"}));
  EXPECT_EQ(form->EditStatus, esSaved);
  EXPECT_EQ(form->SelectedObjects().size(), 2);
  const QRect rect = form->tvObjects->visualItemRect(Node(*form, {"Internal", "DCIM"}));
  QTest::mouseClick(form->tvObjects->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  EXPECT_EQ(form->EditStatus, esChanged);
  EXPECT_EQ(FileColumn(*form), QStringList{"notes.txt"});

  // Closing a changed task asks; Cancel keeps the window open.
  QString question;
  AnswerNext("Cancel", &question);
  EXPECT_FALSE(form->close());
  EXPECT_EQ(question, "Save changed task to \"phone.dvj\"?");
  AnswerNext("&No");
  EXPECT_TRUE(form->close());
}

// The start of the window (a moment after it shows) loads the task named on
// the command line. A task the user saved before it came is the window's
// task by then: the start lists the devices and leaves that task as it is,
// neither loading it again nor asking for its device.
TEST(DeviceMain, ATaskSavedBeforeTheStartStaysAsTheUserLeftIt) {
  PhoneFixture phone;
  QFile::remove(DeviceProgramFolders().SettingsDir + "CvDevices.ini");
  TMainForm form({}, std::make_unique<SimulatedDeviceBackend>(phone.Root.Path()));
  form.show();
  ASSERT_TRUE(form.tmStart->isActive());
  const QString file = makeTempDir("tasks") + "/early.dvj";
  form.edDestDir->setEditText(phone.Out);
  ASSERT_TRUE(form.SaveTask(file));
  ASSERT_EQ(form.EditStatus, esSaved);

  // Every window shown from now on is noted and closed.
  QStringList shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    auto *box = qobject_cast<TShowMsgDialog *>(w);
    shown << (box ? DialogDriver::MessageText(box) : QString(w->metaObject()->className()));
    if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
  });
  poll.start(5);
  QTRY_VERIFY_WITH_TIMEOUT(!form.tmStart->isActive() && form.lbDevices->count() > 0, 60000);
  QTest::qWait(50);
  poll.stop();
  EXPECT_EQ(shown, QStringList{});
  EXPECT_EQ(form.TaskName, file);
  EXPECT_EQ(form.EditStatus, esSaved);
  EXPECT_EQ(form.edDestDir->currentText(), phone.Out);
}

TEST(DeviceMain, TwoPhonesOfOneNameAreToldApartByTheirIdentity) {
  SimRoot root;
  root.AddDevice("a", "[Device]\nName=Phone\nSerial=AAA\nVendor=18D1\nProduct=4EE1\n");
  root.AddDevice("b", "[Device]\nName=Phone\nSerial=BBB\nVendor=18D1\nProduct=4EE1\n");
  root.AddFile("a/S/only-a/x.txt", "a");
  root.AddFile("b/S/only-b/y.txt", "b");
  const QString file = makeTempDir("tasks") + "/b.dvj";
  {
    auto form = OpenWindow(root);
    form->SelectDevice(1, false);
    Node(*form, {"S", "only-b"})->setSelected(true);
    ASSERT_TRUE(form->SaveTask(file));
  }
  auto form = OpenWindow(root);
  ASSERT_TRUE(form->LoadTask(file));
  EXPECT_EQ(form->Device->DeviceID(), "mtp:18d1:4ee1:BBB");
  EXPECT_EQ(form->lbDevices->currentRow(), 1);
  EXPECT_EQ(form->SelectedObjects().size(), 1);

  // Phone b unplugged: phone a is not taken for it. No ends the loading.
  QDir(root.Path() + "/b").removeRecursively();
  form->LoadDeviceList(QString());
  QString question;
  AnswerNext("&No", &question);
  EXPECT_FALSE(form->LoadTask(file));
  EXPECT_TRUE(question.startsWith("Portable device \"Phone\" is not ready!"))
      << question.toStdString();
  EXPECT_EQ(form->TaskName, file);
  EXPECT_EQ(form->Device, nullptr);
}

TEST(DeviceMain, RunSynchronizationLogAndShortcutFromTheWindow) {
  PhoneFixture phone;
  const QString file = makeTempDir("tasks") + "/phone.dvj";
  auto form = OpenWindow(phone.Root);
  form->SelectDevice(0, false);
  form->edDestDir->setEditText(phone.Out + "/%device%");
  Node(*form, {"Internal", "Music"})->setSelected(true);
  ASSERT_TRUE(form->SaveTask(file));
  form->bbStart->click();
  EXPECT_EQ(TreeOf(phone.Out).keys(), QStringList{"Phone/Internal/Music/song.mp3"});
  EXPECT_TRUE(LogLines(*form).contains("  ==> 1 file copied"))
      << form->meProgress->toPlainText().toStdString();
  EXPECT_EQ(form->edFileCount->text(), "1 file");
  EXPECT_TRUE(form->bbStart->isEnabled());  // unlocked after the run

  // Synchronisation: the question with its option, then the list in the
  // suite's confirmation dialog of file lists, where the user unticks one.
  writeFile(phone.Out + "/Phone/Internal/Music/stale.mp3", "x");
  writeFile(phone.Out + "/Phone/Internal/Music/keep me.mp3", "k");
  QString title, counted, refused;
  QStringList rows, labels;
  DialogDriver::OnNext<TSelectDialog>([&](TSelectDialog *d) {
    EXPECT_TRUE(d->cbOption->isVisible());
    d->cbOption->setChecked(false);
    DialogDriver::OnNext<TConfirmFilesDialog>([&](TConfirmFilesDialog *c) {
      title = c->windowTitle();
      for (const QLabel *l : c->findChildren<QLabel *>()) labels << l->text();
      // The selected directory is the root: its files are listed first.
      c->SelectNode(c->NodeOfPath(""));
      for (int entry : c->Rows()) rows << c->List()->Strings(entry);
      counted = c->CountText();
      // "Yes" with nothing ticked is refused and the dialog stays.
      c->Message = [&](const QString &, const QString &Text) { refused = Text; };
      c->SelectAll(false);
      c->AcceptIfSelected();
      EXPECT_TRUE(c->isVisible());
      c->SelectAll(true);
      c->ToggleRow(int(rows.indexOf("keep me.mp3")));
      c->AcceptIfSelected();
    });
    DialogDriver::Click(d, "AnswerBtn0");
  });
  form->bbCleanup->click();
  EXPECT_EQ(title, "Delete files");
  EXPECT_TRUE(labels.contains(phone.Out + "/Phone")) << labels.join('|').toStdString();
  EXPECT_TRUE(labels.contains("will be synchronized with \"Phone\""))
      << labels.join('|').toStdString();
  EXPECT_EQ(rows, (QStringList{"keep me.mp3", "stale.mp3"}));
  EXPECT_EQ(counted, "2 files selected");
  EXPECT_EQ(refused, "No files selected!");
  EXPECT_TRUE(QFileInfo::exists(phone.Out + "/Phone/Internal/Music/keep me.mp3"));
  EXPECT_FALSE(QFileInfo::exists(phone.Out + "/Phone/Internal/Music/stale.mp3"));
  EXPECT_TRUE(LogLines(*form).contains("    File was deleted: \"Internal/Music/stale.mp3\""))
      << form->meProgress->toPlainText().toStdString();

  // The whole log to the clipboard when nothing of it is selected.
  form->bbCopy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), form->meProgress->toPlainText());

  // The log file of the task: UTF-8 with its mark, every line.
  form->SettingsDir = makeTempDir("settings") + "/";
  ASSERT_TRUE(form->SaveLogFile());
  const QByteArray log = readFile(form->SettingsDir + "dv-phone.log");
  EXPECT_TRUE(log.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(log.contains("  1 file deleted\n"));

  // The desktop shortcut starts the program with the task and "-f".
  AnswerNext("&Yes");
  form->bbShortcutClick();
  const QString link = GetDesktopFolder() + "Cv-Devices-phone.desktop";
  EXPECT_EQ(form->ShortcutFileName(), link);
  DesktopEntry entry;
  ASSERT_EQ(ReadDesktopEntry(link, entry), 0u);
  EXPECT_EQ(entry.Exec, (QStringList{QCoreApplication::applicationFilePath(), file, "-f"}));
  EXPECT_EQ(entry.Comment, "Device backup: phone");
  QString question;
  AnswerNext("&No", &question);
  form->bbShortcutClick();
  EXPECT_TRUE(question.startsWith("Backup files from a portable device")) << question.toStdString();
  EXPECT_TRUE(question.endsWith("Replace existing desktop shortcut \"Cv-Devices-phone\"?"));
}
