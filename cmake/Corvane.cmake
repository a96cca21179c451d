# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

set(CV_WARNINGS -Wall -Wextra)

# cv_add_library(<target> [HEADLESS] DEPS <libs...>)
# One static library of all .cpp files of the calling folder (not recursive).
# HEADLESS libraries may link Qt Core, Network, Sql and DBus, never Widgets.
function(cv_add_library target)
  cmake_parse_arguments(ARG "HEADLESS" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_compile_options(${target} PRIVATE ${CV_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    # Automoc does not notice a Q_OBJECT header that appears in an existing
    # build folder; depending on the header list makes it look again.
    set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${headers})
  else()
    # A folder that holds no sources yet: an interface target, so that its
    # users link already.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(ARG_HEADLESS)
    foreach(dep ${ARG_DEPS})
      if(dep MATCHES "Qt6?::(Widgets|Gui|Svg|PrintSupport)")
        message(FATAL_ERROR "${target} is headless and must not link ${dep}")
      endif()
    endforeach()
  endif()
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

# cv_add_tests([GUI] LIBS <libs...> [LABEL <label>])
# Every *Test.cpp of the calling folder becomes one test program; each test
# case is one CTest test. Files named *InteropTest.cpp are labelled interop,
# *E2eTest.cpp e2e, GUI folders gui. The test main gives every program a
# private HOME and XDG folders, so no test touches the real ones.
function(cv_add_tests)
  cmake_parse_arguments(ARG "GUI" "LABEL" "LIBS" ${ARGN})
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
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANE_TEST=1")
  endforeach()
endfunction()
