#pragma once

// The zip page in the restore program's main window: made, handed to the
// window as its zip page with the zip restore as the page's mode, its
// settings read now and written when the window closes, its questions and
// boxes shown through the window's user-interaction hooks, and the list's
// "Restore to" hints following the destination box, the window's keys for
// the zip page (select all or none, reload). An archive named on the
// window's command line is the page's archive.

class RestoreMainWindow;
class ZipPage;

// The page (owned by Form).
ZipPage *HostZipPage(RestoreMainWindow &Form);
