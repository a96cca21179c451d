#pragma once

// The whole-directory and schedule pages in the restore program's main
// window: made, handed to the window with their restores as the pages'
// modes, their settings read now and written when the window closes, their
// boxes shown through the window's user-interaction hooks, and the
// security-copy options following the source folder.

class RestoreMainWindow;
class TDirectoryPage;
class TSchedulePage;

struct TDirectoryPages {
  TDirectoryPage *Directory = nullptr;
  TSchedulePage *Schedule = nullptr;
};

// The pages (owned by Form).
TDirectoryPages HostDirectoryPages(RestoreMainWindow &Form);
