# The Debian package (`make package`: cpack -G DEB in the build folder):
# corvane_<version>_amd64.deb. Its dependencies are the shared libraries
# the programs link (dpkg-shlibdeps) and the programs they call at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Corvane maintainers <maintainers@corvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Backup suite for the desktop")
# Lines of at most 79 characters (with the blank the control file puts
# before each).
set(CPACK_PACKAGE_DESCRIPTION
    "Corvane copies folders to another disk, a network share or an FTP server,
as plain copies, per-file gzip or AES-encrypted files, or zip archives. It
keeps security copies of replaced files, synchronises, restores, verifies
and cleans up old backups, writes logs, mails reports and runs tasks on a
schedule. Companion programs back up mail profiles and phones, start groups
of tasks, restore without the main program, plan backup cycles and watch
folders.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://corvane.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs and libraries without their symbol tables.
set(CPACK_STRIP_FILES ON)
# The package without CPack's ldconfig scripts (cmake/PackageFinish.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageFinish.cmake)
# The suite's own libraries are private (lib/corvane): dpkg-shlibdeps
# finds them there, not in a package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# Called at run time: xdg-open and xdg-mime (opening restored files, the
# file associations), pkexec (programs that ask for administrator rights;
# its own package since Debian 12),
# the udev rules of libmtp (phones for the user at the seat),
# update-mime-database (CvRestore's own file types); the SQLite driver
# of Qt SQL, a plug-in that no link names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "xdg-utils, pkexec, libmtp-runtime, shared-mime-info, libqt6sql6-sqlite")
# sudo (another account's runs), gio (network shares), a desktop's trash.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sudo, libglib2.0-bin")
# Snapshots on btrfs and LVM volumes.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "btrfs-progs, lvm2")
include(CPack)
