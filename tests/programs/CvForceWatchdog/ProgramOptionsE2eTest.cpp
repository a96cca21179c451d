// The options of every program with a command line, as a user meets them:
// the built program's "--help" (no display) and its manual page list
// exactly the rows of the table its parser reads, in the order in which
// the parser tries them (then the start-up's "-lang:code" of the
// companions), and the whole name of every row selects that row, not an
// earlier one.

#include "DeviceOptions.h"
#include "ForceWatchdogOptions.h"
#include "HelpTexts.h"
#include "MailToolOptions.h"
#include "PlanerOptions.h"
#include "RestoreOptions.h"
#include "SchedulerOptions.h"
#include "StarterOptions.h"
#include "TestEnv.h"
#include "WatchdogOptions.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace TestEnv;

namespace {

struct TProgramTable {
  const char *Program;
  std::vector<TOptionHelp> Table;
  bool Lang;  // the companions' start-up reads "-lang:code" too
};

std::vector<TProgramTable> ProgramTables() {
  return {
      {"CvDevices", OptionList(DeviceOptions()), true},
      {"CvForceWatchdog", OptionList(ForceWatchdogOptions()), true},
      {"CvMailBackup", OptionList(MailToolOptions()), true},
      {"CvPlaner", OptionList(PlanerOptions()), true},
      {"CvRestore", OptionList(RestoreOptions()), true},
      {"CvScheduler", OptionList(SchedulerOptions()), false},
      {"CvStarter", OptionList(StarterOptions()), true},
      {"CvWatchdog", OptionList(WatchdogOptions()), true},
  };
}

QProcessEnvironment NoDisplay() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QLatin1String(name));
  return env;
}

}  // namespace

TEST(ProgramOptionsE2e, HelpAndManualListTheTableTheParserReads) {
  for (const TProgramTable &p : ProgramTables()) {
    SCOPED_TRACE(p.Program);
    QStringList table;
    for (const TOptionHelp &o : p.Table) table << o.Name;
    ASSERT_FALSE(table.isEmpty());
    if (p.Lang) table << QStringLiteral("lang");

    const QString program = QStringLiteral(CV_BINARY_DIR "/bin/") + QLatin1String(p.Program);
    for (const QString &ask : {QStringLiteral("--help"), QStringLiteral("-?")}) {
      const RunResult usage = runWith(NoDisplay(), program, {ask}, {}, 60000);
      EXPECT_EQ(usage.exitCode, 0) << usage.err.toStdString();
      EXPECT_EQ(usage.err, QByteArray());
      EXPECT_EQ(UsageOptions(QString::fromUtf8(usage.out)), table) << usage.out.toStdString();
    }
    const RunResult page =
        run(QStringLiteral("gzip"),
            {QStringLiteral("-dc"), QStringLiteral(CV_BINARY_DIR "/man/") +
                                        QLatin1String(p.Program) + QStringLiteral(".1.gz")});
    ASSERT_EQ(page.exitCode, 0);
    EXPECT_EQ(ManPageOptions(QString::fromUtf8(page.out)), table);

    // CvScheduler reads whole names only; the others the suite's grammar.
    for (size_t i = 0; i < p.Table.size(); ++i) {
      const TOptionHelp &row = p.Table[i];
      SCOPED_TRACE(row.Name.toStdString());
      if (QLatin1String(p.Program) == QLatin1String("CvScheduler")) {
        EXPECT_EQ(SchedulerOptionOf(QStringLiteral("--") + row.Name), TSchedulerOption(i));
        continue;
      }
      const QString option = row.Name + (row.Value.isEmpty() ? QString() : QStringLiteral(":v"));
      EXPECT_EQ(OptionTableRow(option, p.Table.data(), p.Table.size(), nullptr), int(i));
    }
  }
}
