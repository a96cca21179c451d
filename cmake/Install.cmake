# What `cmake --install` (and `make install`, the Debian package) puts where;
# the folders are those of cmake/InstallDirs.cmake.

# Every program of the suite, and those a user starts by name (a link in
# bin/ each; CvRestart and Cvterminate are started by the other programs).
set(CV_PROGRAMS Corvane CvScheduler CvRestore CvDevices CvMailBackup CvStarter CvPlaner
    CvWatchdog CvForceWatchdog CvUninstall CvRestart Cvterminate)
set(CV_USER_PROGRAMS Corvane CvScheduler CvRestore CvDevices CvMailBackup CvStarter CvPlaner
    CvWatchdog CvForceWatchdog CvUninstall)
# The programs with a window: a desktop entry and an application icon each.
set(CV_WINDOW_PROGRAMS Corvane CvRestore CvDevices CvMailBackup CvStarter CvPlaner CvWatchdog)
set(CV_APP_ID_PREFIX org.corvane.)

set(installed_programs)
foreach(p IN LISTS CV_PROGRAMS)
  if(TARGET ${p})
    list(APPEND installed_programs ${p})
  endif()
endforeach()
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CV_INSTALL_PROGRAMDIR})

# The shared libraries (the windows library of Corvane among them, which it
# loads from beside its other libraries).
get_property(cv_libraries GLOBAL PROPERTY CV_LIBRARIES)
set(shared_libraries)
foreach(lib IN LISTS cv_libraries)
  get_target_property(type ${lib} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    list(APPEND shared_libraries ${lib})
  endif()
endforeach()
install(TARGETS ${shared_libraries} LIBRARY DESTINATION ${CV_INSTALL_LIBRARYDIR} NAMELINK_SKIP)

# The side files of the programs' folder, where the programs look for them
# (beside themselves): the icon archives, and the translation catalogs
# (locale/<lang>/LC_MESSAGES) once the build makes them.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/images DESTINATION ${CV_INSTALL_PROGRAMDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/locale DESTINATION ${CV_INSTALL_PROGRAMDIR} OPTIONAL)
# The help pages: data, so below share/ (GetHelpFileName finds them there).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION ${CV_INSTALL_HELPDIR})

# bin/: relative links into the program folder.
file(RELATIVE_PATH bin_to_programs /${CMAKE_INSTALL_BINDIR} /${CV_INSTALL_PROGRAMDIR})
foreach(p IN LISTS CV_USER_PROGRAMS)
  if(TARGET ${p})
    install(CODE "
      set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${p}\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      message(STATUS \"Installing: \${link}\")
      file(CREATE_LINK \"${bin_to_programs}/${p}\" \"\${link}\" SYMBOLIC)")
  endif()
endforeach()

# Manual pages, written at build time by each program from its option table
# and installed compressed, as Debian's policy has them.
find_program(CV_GZIP gzip REQUIRED)
set(man_pages)
foreach(p IN LISTS installed_programs)
  set(page ${CMAKE_BINARY_DIR}/man/${p}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${p}> -DOUTPUT=${page} -DGZIP=${CV_GZIP}
            -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${p} ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Manual page ${p}.1")
  list(APPEND man_pages ${page}.gz)
endforeach()
add_custom_target(cv_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file of the package (Debian's machine-readable format), in
# the package's own documentation folder.
install(FILES ${CMAKE_SOURCE_DIR}/resources/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane)
# Its changelog (Debian's format; the package is its own upstream), packed
# as the man pages are; the version of its first entry is the project's.
file(STRINGS ${CMAKE_SOURCE_DIR}/resources/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^corvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "resources/changelog begins with \"${changelog_head}\", "
                      "not with an entry for ${PROJECT_VERSION}")
endif()
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${CV_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/resources/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/changelog
  COMMENT "Changelog of the package")
add_custom_target(cv_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane)
# What lintian reports of the package and does not apply (each with why).
install(FILES ${CMAKE_SOURCE_DIR}/resources/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME corvane)

# Desktop integration: an entry and a scalable icon per program with a
# window, the MIME types of the task and backup files, the AppStream data.
set(desktop ${CMAKE_SOURCE_DIR}/resources/desktop)
foreach(p IN LISTS CV_WINDOW_PROGRAMS)
  install(FILES ${desktop}/${CV_APP_ID_PREFIX}${p}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${desktop}/icons/${CV_APP_ID_PREFIX}${p}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()
install(FILES ${desktop}/corvane.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The day of the version in project(): change both together.
set(CV_RELEASE_DATE 2026-12-19)
configure_file(${desktop}/${CV_APP_ID_PREFIX}Corvane.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/desktop/${CV_APP_ID_PREFIX}Corvane.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/${CV_APP_ID_PREFIX}Corvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

include(cmake/Package.cmake)
