// How the agent gets started: the autostart entry, the user service's unit,
// and the connect function when no agent program is at hand.
#include "AgentLauncher.h"

#include "DesktopEntry.h"
#include "TestEnv.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(AgentLauncher, AutostartEntryIsWrittenOnce) {
  const QString program = TestEnv::makeTempDir() + QStringLiteral("/my bin/CvScheduler");
  TestEnv::writeFile(program, "#!/bin/sh\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
  QFile::remove(AgentAutostartFile());
  EnsureAgentAutostart(program);
  TDesktopEntry entry;
  ASSERT_EQ(ReadDesktopEntry(AgentAutostartFile(), entry), 0u);
  EXPECT_EQ(entry.Exec, QStringList{program});
  EXPECT_TRUE(AgentAutostartFile().startsWith(TestEnv::homeDir()));
  // An entry that is there stays as the user left it.
  TestEnv::writeFile(AgentAutostartFile(),
                     "[Desktop Entry]\nType=Application\nExec=/x\nHidden=true\n");
  EnsureAgentAutostart(program);
  EXPECT_TRUE(TestEnv::readFile(AgentAutostartFile()).contains("Hidden=true"));
  QFile::remove(AgentAutostartFile());
  EnsureAgentAutostart(QStringLiteral("/nonexistent/CvScheduler"));
  EXPECT_FALSE(QFile::exists(AgentAutostartFile()));
}

TEST(AgentLauncher, ServiceUnitQuotesTheProgram) {
  const QString unit = AgentServiceUnit(QStringLiteral("/opt/my \"cv\" 100%/CvScheduler"));
  EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=\"/opt/my \\\"cv\\\" 100%%/CvScheduler\"\n")))
      << unit.toStdString();
  EXPECT_TRUE(unit.contains(QStringLiteral("WantedBy=default.target")));
}

TEST(AgentLauncher, ConnectWithoutAnAgentProgram) {
  // The test's own folder holds no agent: nothing can be started.
  std::unique_ptr<TWinTaskScheduler> scheduler;
  EXPECT_EQ(ConnectTaskScheduler(scheduler), SchedResult::ServiceNotRunning);
  EXPECT_EQ(scheduler, nullptr);
}
