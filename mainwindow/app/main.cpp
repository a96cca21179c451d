// The executable Corvane. The program itself is RunMainProgram
// (mainwindow/ProgramMain.h); its windows are a library of their own,
// loaded here only when the start shows windows, so that a batch run
// without a display starts without Qt Widgets and the window system.

#include "ProgramMain.h"

#include "CommandLine.h"

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>

// The program's own entries of its version resource.
// clang-format off
__attribute__((section("cv_version_program"), used, retain)) static const char cvProgramVersion[] =
    "InternalName\0Corvane\0"
    "OriginalFilename\0Corvane\0";
// clang-format on

namespace {

constexpr char WindowsLibrary[] = "libcv_mainwindow_ui.so";

// The windows library by its full path: in the folder of the library that
// holds RunMainProgram. A bare name would rest on the search path of
// dlopen's caller, which is not this program where a sanitizer's runtime
// stands in for dlopen.
std::string WindowsLibraryPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void *>(&RunMainProgram), &info) == 0 || !info.dli_fname)
    return WindowsLibrary;
  const std::string own = info.dli_fname;
  const size_t slash = own.rfind('/');
  return slash == std::string::npos ? std::string(WindowsLibrary)
                                    : own.substr(0, slash + 1) + WindowsLibrary;
}

// The windows of the program, from the library beside the others. Null,
// with the reason on standard error, when it cannot be loaded: the start
// then goes on without windows.
std::unique_ptr<TProgramWindows> LoadProgramWindows() {
  void *library = ::dlopen(WindowsLibraryPath().c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!library) library = ::dlopen(WindowsLibrary, RTLD_NOW | RTLD_GLOBAL);
  const auto entry =
      library ? reinterpret_cast<TProgramWindowsEntry>(::dlsym(library, "CorvaneProgramWindows"))
              : nullptr;
  if (!entry) {
    const char *why = ::dlerror();
    std::fprintf(stderr, "Corvane: the program's windows cannot be loaded (%s); it runs without.\n",
                 why ? why : "no entry point");
    return nullptr;
  }
  // The library stays loaded to the end of the process.
  return std::unique_ptr<TProgramWindows>(entry());
}

}  // namespace

int main(int argc, char **argv) {
  // The usage, the version and the manual page need nothing of a start.
  if (const int printed = PrintHelpRequest(HelpRequestOf(argc, argv), MainProgramHelp());
      printed >= 0)
    return printed;
  const std::unique_ptr<TProgramWindows> windows =
      StartWantsWindows() ? LoadProgramWindows() : nullptr;
  return RunMainProgram(argc, argv, windows.get());
}
