#pragma once

// The main window with the task editor hosted as the program composes them
// (MainWindow, TProgramEnd, MainEditorHost), offscreen, on a settings file
// of the fixture with two listed tasks; and a task that backs a small tree
// up.

#include "BackupPage.h"
#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "MainEditorHost.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "TestEnv.h"
#include "WindowTestFrame.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>

#include <memory>

struct HostFixture {
  HostFixture() {
    dir = TestEnv::makeTempDir("editorhost");
    tasks = dir + "/tasks/";
    TestEnv::writeFile(tasks + "alpha.buj", "[Global]\nDestination=/tmp/alpha-dest\n");
    TestEnv::writeFile(tasks + "beta.buj", "[Global]\nDestination=/tmp/beta-dest\n");
    ini = dir + "/Corvane.ini";
    TestEnv::writeFile(ini, ("[Config]\nJobDir=" + tasks +
                             "\n[MyBackup]\nCount=2\nTask0=alpha.buj\nTask1=beta.buj\n")
                                .toUtf8());
    frame = WindowTestFrame(dir, ini);
    window = std::make_unique<MainWindow>(frame);
    end = std::make_unique<TProgramEnd>(frame, *window, TStartRuns());
    window->Attach(end.get(), nullptr, TStartRuns());
    window->InitWindow();
    host = new MainEditorHost(*window);
    host->ConnectParts();
    page = qobject_cast<BackupPage *>(window->Page(piBackup));
    window->ShowMainWindow(0, QString());
  }
  ~HostFixture() {
    window.reset();
    end.reset();
  }
  QListWidgetItem *Select(const QString &Text) {
    const QList<QListWidgetItem *> hits = page->lbMyBackups->findItems(Text, Qt::MatchExactly);
    if (hits.isEmpty()) return nullptr;
    page->lbMyBackups->clearSelection();
    page->lbMyBackups->setCurrentItem(hits.first());
    hits.first()->setSelected(true);
    return hits.first();
  }
  QString dir, tasks, ini;
  TProgramFrame frame;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TProgramEnd> end;
  MainEditorHost *host = nullptr;
  BackupPage *page = nullptr;
};

// A task of the fixture that backs a small tree up into an existing
// folder, its log in the fixture.
struct RunTask {
  explicit RunTask(HostFixture &f, const QString &Name) {
    src = f.dir + "/data/" + Name;
    dest = f.dir + "/backup-" + Name;
    file = f.tasks + Name + ".buj";
    TestEnv::writeFile(src + "/a.txt", "alpha\n");
    TestEnv::writeFile(src + "/sub/b.dat", QByteArray(70000, 'b'));
    QDir().mkpath(dest);
    task.Destination = dest;
    task.DestMode = 2;
    TExtensionList entry;
    entry.VPath = entry.SPath = src;
    entry.Selected = true;
    task.DirList.push_back(entry);
    task.TaskProtMode = 1;
    task.TaskLogName = f.dir + "/" + Name + ".log";
  }
  bool Save() {
    QString error;
    const bool ok = WriteTaskFile(task, file, nullptr, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
  }
  QStringList Copied() const {
    QStringList names;
    QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) names << QFileInfo(it.next()).fileName();
    names.sort();
    return names;
  }
  QString src, dest, file;
  TBackupTaskModel task;
};
