#pragma once

// The whole-directory and schedule pages in the restore program's main
// window: made, handed to the window with their restores as the pages'
// modes, their settings read now and written when the window closes, their
// boxes shown through the window's user-interaction hooks, and the
// security-copy options following the source folder.

#include <QString>

class RestoreMainWindow;
class TDirectoryPage;
class TSchedulePage;

struct TDirectoryPages {
  TDirectoryPage *Directory = nullptr;
  TSchedulePage *Schedule = nullptr;
};

// The help page of the window's page: the zip page or the directory page.
QString RestoreHelpTopic(bool ZipPage);

// The pages (owned by Form). F1 opens the help page; a place inside a zip
// archive chosen on the schedule page switches to the whole-directory page.
TDirectoryPages HostDirectoryPages(RestoreMainWindow &Form);
