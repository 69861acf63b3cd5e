# Qt's moc runs only for targets that use Qt.
function(corvanta_qt_automoc name)
  foreach(dep ${ARGN})
    if(dep MATCHES "^Qt6::")
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
      return()
    endif()
  endforeach()
endfunction()

# corvanta_library(<name> SOURCES ... [DEPS ...])
#   One static library per top-level folder; include paths are relative to the repository root,
#   so code writes #include "platform/Registry.h".
function(corvanta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  corvanta_qt_automoc(${name} ${ARG_DEPS})
endfunction()

# corvanta_executable(<name> SOURCES ... [DEPS ...])
function(corvanta_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  corvanta_qt_automoc(${name} ${ARG_DEPS})
endfunction()

# corvanta_test(<name> FOLDER <platform|common|...> KIND <unit|gui|e2e> SOURCES ... [DEPS ...]
#               [HELPERS target ...] [XVFB] [TIMEOUT seconds])
#   Each test case runs in its own process with its own data root (tests/support/TestMain.cpp),
#   so CTest can run them in parallel. Cases are found in the sources at configure time (TEST,
#   TEST_F); keep parameterised cases as tables inside one case. HELPERS are executables the
#   test starts: they are built first and found next to the test (corvanta::test::HelperPath).
function(corvanta_test name)
  cmake_parse_arguments(ARG "XVFB" "FOLDER;KIND;TIMEOUT" "SOURCES;DEPS;HELPERS" ${ARGN})
  if(NOT ARG_FOLDER OR NOT ARG_KIND)
    message(FATAL_ERROR "corvanta_test(${name}) needs FOLDER and KIND")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_KIND STREQUAL "unit")
    target_link_libraries(${name} PRIVATE corvanta_testmain_unit ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE corvanta_testmain_gui ${ARG_DEPS})
  endif()
  foreach(helper ${ARG_HELPERS})
    add_dependencies(${name} ${helper})
  endforeach()
  set(platform_env "QT_QPA_PLATFORM=offscreen")
  if(ARG_XVFB)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/xvfb-exec")
    set(platform_env "QT_QPA_PLATFORM=xcb")
  endif()
  gtest_add_tests(TARGET ${name} SOURCES ${ARG_SOURCES} TEST_LIST cases)
  set_tests_properties(${cases} PROPERTIES
    LABELS "${ARG_FOLDER};${ARG_KIND}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${platform_env}")
endfunction()

# corvanta_bench(<name> SOURCES ... [DEPS ...]): google-benchmark programs with ratio reporting.
function(corvanta_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE corvanta_benchsupport ${ARG_DEPS})
endfunction()
