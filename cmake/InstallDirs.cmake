# Where an installed suite keeps its files (GNUInstallDirs below the prefix):
#  - bin/: links to the programs a user starts, so that PATH holds only them;
#  - libexec/corvane/: the program folder: every program with its side files
#    (images/, translations, help). The programs find each other and their
#    side files beside themselves (by the resolved path of the running
#    executable), in the build's bin/ as in the installed program folder;
#  - share/corvane/help/: the help pages (HTML), found from the program
#    folder by a relative path (the build's bin/ has them beside the
#    programs instead, as a link to the source tree's resources/help);
#  - lib/corvane/: the suite's private shared libraries, found through an
#    $ORIGIN-relative RUNPATH, so the installed tree can move as a whole.
# Included before the libraries and programs are defined: the run paths and
# the compiled-in program folder are taken from here.
include(GNUInstallDirs)
set(CV_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_LIBEXECDIR}/corvane)
# lib/, not the multiarch folder: the libraries are the suite's own.
set(CV_INSTALL_LIBRARYDIR lib/corvane)
set(CV_INSTALL_HELPDIR ${CMAKE_INSTALL_DATADIR}/corvane/help)
file(RELATIVE_PATH cv_programs_to_help /${CV_INSTALL_PROGRAMDIR} /${CV_INSTALL_HELPDIR})
file(RELATIVE_PATH cv_programs_to_libraries /${CV_INSTALL_PROGRAMDIR} /${CV_INSTALL_LIBRARYDIR})
# Programs: the library folder relative to their own; libraries (set in
# cv_add_library): their own folder.
set(CMAKE_INSTALL_RPATH "$ORIGIN/${cv_programs_to_libraries}")
set(CV_LIBRARY_INSTALL_RPATH "$ORIGIN")
