# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

# Aggregates are often given their leading members only; the rest keep their
# default member initialisers on purpose.
set(CV_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# The default build keeps our own code warning-free; the sanitizer and fuzz
# builds (other compilers, other diagnostics) only report.
option(CV_WERROR "Treat warnings in the suite's own code as errors" ON)
if(CV_WERROR AND NOT CV_SANITIZE AND NOT CV_FUZZ)
  list(APPEND CV_WARNINGS -Werror)
endif()
# Libraries kept free of shadowed names (-Wshadow: a local or parameter that
# hides a member or an outer name, so that code meaning the one uses the
# other): the copy core, the engine and restore with its windows.
set(CV_SHADOW_CLEAN_LAYERS filecopy engine restore restore/ui)

# The library folders, lowest layer first. A library includes and links only
# libraries of lower layers (cv_check_layers at configure time for links,
# scripts/check-layers in `make test` for includes and test programs).
# programs/devices/device is the headless device layer of CvDevices;
# programs/common holds what the companion programs share (never the main
# program's libraries); programs/watchdog/watch is the headless directory
# watcher and backup pass of CvWatchdog.
set(CV_LAYERS platform foundation filecopy network tasks engine scheduling restore verify
    mainwindow programs/devices/device programs/common programs/watchdog/watch controls
    network/ui tasks/ui scheduling/ui restore/ui verify/ui mainwindow/ui)
# The layers that never link Qt Widgets or Gui, not even through another
# library.
set(CV_HEADLESS_LAYERS platform foundation filecopy network tasks engine scheduling restore verify
    mainwindow programs/devices/device programs/common programs/watchdog/watch)

# cv_add_library(<target> [HEADLESS] DEPS <libs...>)
# One shared library of all .cpp files of the calling folder (not recursive):
# shared, so that the three hundred test programs do not each carry a copy
# of every library they reach.
# HEADLESS libraries may link Qt Core, Network, Sql and DBus, never Widgets.
function(cv_add_library target)
  cmake_parse_arguments(ARG "HEADLESS" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${target} SHARED ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_compile_options(${target} PRIVATE ${CV_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    # Automoc does not notice a Q_OBJECT header that appears in an existing
    # build folder; depending on the header list makes it look again.
    set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${headers})
    # Installed beside the other libraries of the suite, which it links.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${CV_LIBRARY_INSTALL_RPATH}")
  else()
    # A folder that holds no sources yet: an interface target, so that its
    # users link already.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(sources AND folder IN_LIST CV_SHADOW_CLEAN_LAYERS)
    target_compile_options(${target} PRIVATE -Wshadow)
  endif()
  list(FIND CV_LAYERS ${folder} rank)
  if(rank LESS 0)
    message(FATAL_ERROR "${target}: folder ${folder} is not in CV_LAYERS (cmake/Corvane.cmake)")
  endif()
  list(FIND CV_HEADLESS_LAYERS ${folder} headless)
  if(ARG_HEADLESS AND headless LESS 0)
    message(FATAL_ERROR "${target} says HEADLESS, but ${folder} is not in CV_HEADLESS_LAYERS")
  elseif(NOT ARG_HEADLESS AND headless GREATER_EQUAL 0)
    message(FATAL_ERROR "${target} is in a headless layer and must say HEADLESS")
  endif()
  set_property(GLOBAL APPEND PROPERTY CV_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY CV_RANK_${target} ${rank})
  set_property(GLOBAL PROPERTY CV_HEADLESS_${target} ${ARG_HEADLESS})
endfunction()

# The libraries Target links, directly and through others (targets only).
function(cv_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    get_target_property(type ${t} TYPE)
    set(deps)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    foreach(dep IN LISTS deps)
      # $<LINK_ONLY:Qt6::Gui> and the like of imported targets.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(dep MATCHES "^\\$<" OR NOT TARGET ${dep})
        continue()
      endif()
      if(NOT dep IN_LIST seen)
        list(APPEND seen ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Called once every library is defined: a headless library reaches no widget
# library and no Qt GUI module through any of its links, and every library
# links only libraries of lower layers.
function(cv_check_layers)
  get_property(libraries GLOBAL PROPERTY CV_LIBRARIES)
  foreach(lib IN LISTS libraries)
    get_property(rank GLOBAL PROPERTY CV_RANK_${lib})
    get_property(headless GLOBAL PROPERTY CV_HEADLESS_${lib})
    cv_link_closure(${lib} closure)
    foreach(dep IN LISTS closure)
      if(headless AND dep MATCHES "^Qt6?::(Widgets|Gui|Svg|PrintSupport|OpenGL)$")
        message(FATAL_ERROR "${lib} is headless, but reaches ${dep} through its links")
      endif()
      if(dep IN_LIST libraries)
        get_property(dep_rank GLOBAL PROPERTY CV_RANK_${dep})
        get_property(dep_headless GLOBAL PROPERTY CV_HEADLESS_${dep})
        if(headless AND NOT dep_headless)
          message(FATAL_ERROR "${lib} is headless, but reaches ${dep} through its links")
        endif()
        if(NOT dep_rank LESS rank)
          message(FATAL_ERROR "${lib} links ${dep}, which is not in a lower layer (CV_LAYERS)")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# cv_add_program(<target> DEPS <libs...>) - an executable of the calling folder.
function(cv_add_program target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${target} ${sources} ${headers})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE ${CV_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()

# cv_add_tests([GUI] LIBS <libs...> [LABEL <label>] [PLATFORM <qpa>])
# Every *Test.cpp of the calling folder becomes one test program; each test
# case is one CTest test. Files named *InteropTest.cpp are labelled interop,
# *E2eTest.cpp e2e, GUI folders gui. The test main gives every program a
# private HOME and XDG folders, so no test touches the real ones. PLATFORM
# replaces the Qt platform "offscreen" (for example by "offscreen:configfile=
# <screens.json>" for another screen size).
function(cv_add_tests)
  cmake_parse_arguments(ARG "GUI" "LABEL;PLATFORM" "LIBS" ${ARGN})
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(ARG_GUI)
    set(main cv_testmain_gui)
    set(ARG_LABEL gui)
  else()
    set(main cv_testmain_core)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(NOT tests)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Helpers.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(label ${ARG_LABEL})
    if(name MATCHES "InteropTest$")
      set(label interop)
    elseif(name MATCHES "E2eTest$")
      set(label e2e)
    endif()
    add_executable(${name} ${src} ${helpers})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
    target_compile_options(${name} PRIVATE ${CV_WARNINGS})
    target_compile_definitions(${name} PRIVATE
      CV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${main} GTest::gtest GTest::gmock)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${label} TIMEOUT 300
        # One variable: the test discovery of CMake 3.25 splits a property
        # value at its semicolons.
        ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM}")
  endforeach()
endfunction()
