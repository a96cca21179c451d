#pragma once

// What the layout tests of the programs share: the look of a run (a test
// parameter), the program folder of the build (so that the windows find
// their icon archives as the installed programs do), and the check of the
// next modal window a call shows.

#include "DialogDriverHelpers.h"
#include "InitProg.h"
#include "LayoutCheck.h"
#include "StyleUtils.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <functional>

namespace LayoutTest {

// The program folder of the build, where the programs and "images" are.
inline void UseBuildProgramDir() { ProgramDir = QStringLiteral(CV_BINARY_DIR "/bin/"); }

// Checks the next modal window of class T that Open shows, then rejects
// it; a window that never shows is a fault too.
template <class T>
QStringList FaultsOfModal(const QString &Name, const QString &Look,
                          const std::function<void()> &Open) {
  QStringList faults;
  bool shown = false;
  DialogDriver::OnNext<T>([&](T *Window) {
    shown = true;
    faults = LayoutCheck::LayoutFaults(Window, Name, Look);
    static_cast<QDialog *>(Window)->reject();
  });
  Open();
  if (!shown) faults << Name + QStringLiteral(": not shown");
  return faults;
}

// The tests of a program, in the light look and the dark one.
class Looks : public testing::TestWithParam<bool> {
 protected:
  bool Dark() const { return GetParam(); }
  QString Look() const { return Dark() ? QStringLiteral("dark") : QStringLiteral("light"); }
  void TearDown() override { SelectDarkStyle(false); }
  void Report(const QStringList &Faults) {
    EXPECT_TRUE(Faults.isEmpty()) << Look().toStdString() << " look:\n"
                                  << Faults.join(QLatin1Char('\n')).toStdString();
  }
};

inline std::string LookName(const testing::TestParamInfo<bool> &Info) {
  return Info.param ? "Dark" : "Light";
}

}  // namespace LayoutTest

#define CV_LAYOUT_LOOKS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Looks, Suite, testing::Values(false, true), LayoutTest::LookName)
