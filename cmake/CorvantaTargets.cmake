# moc runs through cmake/moc-skipping-system-headers.in, which leaves out the compiler's own
# include directories: the standard headers were more than half of what moc read, for nothing it
# needs (the generated sources are the same).
get_target_property(corvanta_moc Qt6::moc IMPORTED_LOCATION)
set(corvanta_moc_skip "")
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} ${CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES})
  string(APPEND corvanta_moc_skip " \"${dir}\"")
endforeach()
set(CORVANTA_MOC "${PROJECT_BINARY_DIR}/moc-skipping-system-headers")
file(READ "${PROJECT_SOURCE_DIR}/cmake/moc-skipping-system-headers.in" corvanta_moc_script)
string(REPLACE "@moc@" "${corvanta_moc}" corvanta_moc_script "${corvanta_moc_script}")
string(REPLACE "@skip@" "${corvanta_moc_skip}" corvanta_moc_script "${corvanta_moc_script}")
file(CONFIGURE OUTPUT "${CORVANTA_MOC}" CONTENT "${corvanta_moc_script}" @ONLY)
file(CHMOD "${CORVANTA_MOC}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/cmake/moc-skipping-system-headers.in")

function(corvanta_automoc name)
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOMOC_EXECUTABLE "${CORVANTA_MOC}")
endfunction()

# Qt's moc runs only for targets that use Qt.
function(corvanta_qt_automoc name)
  foreach(dep ${ARGN})
    if(dep MATCHES "^Qt6::")
      corvanta_automoc(${name})
      return()
    endif()
  endforeach()
endfunction()

# Test programs run moc only when one of their sources (or the header beside it) declares a
# meta-object: moc's step and its compile cost a few seconds a program, and most test programs have
# nothing for it. The sources are read when cmake runs (gtest_add_tests has cmake run again when a
# test source changes; a header beside it is watched here).
function(corvanta_automoc_if_declared name)
  foreach(source ${ARGN})
    get_filename_component(path "${source}" ABSOLUTE)
    get_filename_component(dir "${path}" DIRECTORY)
    get_filename_component(stem "${path}" NAME_WE)
    foreach(file "${path}" "${dir}/${stem}.h")
      if(EXISTS "${file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        file(STRINGS "${file}" found REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(found)
          corvanta_automoc(${name})
          return()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# Libraries compile their sources in batches of eight, each batch one translation unit: most of a
# source's compile time goes to the headers it shares with its neighbours, so a batch costs little
# more than one source (a library compiles in about a third of the time). Sources in a batch see each
# other's file-local names: two sources of one library that define the same name in an anonymous
# namespace (or a static one) no longer compile together. Rename one, or list it in
# CORVANTA_UNITY_SEPARATE below, where the sources that keep a translation unit of their own are.
# CORVANTA_UNITY=OFF compiles every source on its own; CORVANTA_UNITY_BATCH sets the batch's size (0:
# a library in one translation unit, as CI builds it, .ci/run).
option(CORVANTA_UNITY "Compile each library's sources in batches (unity build)" ON)
set(CORVANTA_UNITY_BATCH 8 CACHE STRING "Sources per unity batch (0: a library in one batch)")
set(CORVANTA_UNITY_SEPARATE
  camera/TransparentWnd.cpp
  camera/TransparentWndFeatures.cpp
  camera/TransparentWndLaunch.cpp
  camera/TransparentWndServers.cpp
  head/PanoramaMosaic.cpp
  outside/capturio/ImageScale.cpp
  platform/DeviceInterface.cpp
  platform/ForeignOwner.cpp
  platform/MessageHub.cpp
  platform/MessagePipe.cpp
  platform/NamedMutex.cpp
  platform/Tapi.cpp
  platform/WindowTable.cpp
  recording/SmtpMailer.cpp
  remote/HeadCommands.cpp
  remote/RemoteRequestDlg.cpp
  remote/SettingsCommands.cpp
  remote/SystemCommands.cpp
  reporter/TempFiles.cpp
  settings/SettingsSurveillanceAlarmsFTP.cpp
  settings/SettingsSurveillanceAlarmsPager.cpp
  webserver/PHPRequestSocket.cpp)

# With clang, libraries and programs that use Qt reuse one of two precompiled headers of Qt and the
# standard library (cmake/pch): the one with Qt Widgets when they name Qt Widgets or Qt Gui among
# their dependencies, else the Qt Core one. Clang reads a precompiled header lazily, so a source pays
# only for what it uses; GCC loads all of it into every compile and gains nothing, so it goes without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  option(CORVANTA_PCH "Compile with the shared precompiled headers (clang)" ON)
else()
  set(CORVANTA_PCH OFF)
endif()

function(corvanta_precompiled_headers name)
  if(NOT CORVANTA_PCH)
    return()
  endif()
  set(kind "")
  foreach(dep ${ARGN})
    if(dep STREQUAL "Qt6::Widgets" OR dep STREQUAL "Qt6::Gui")
      set(kind ui)
    elseif(dep MATCHES "^Qt6::" AND NOT kind)
      set(kind core)
    endif()
  endforeach()
  if(NOT kind)
    return()
  endif()
  set(pch corvanta_pch_${kind})
  if(NOT TARGET ${pch})
    add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Precompiled.cpp)
    if(kind STREQUAL "ui")
      target_link_libraries(${pch} PRIVATE Qt6::Widgets)
      target_precompile_headers(${pch} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/UiPrecompiled.h)
    else()
      target_link_libraries(${pch} PRIVATE Qt6::Core)
      target_precompile_headers(${pch} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/CorePrecompiled.h)
    endif()
  endif()
  target_precompile_headers(${name} REUSE_FROM ${pch})
endfunction()

# corvanta_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   One static library per top-level folder; include paths are relative to the repository root,
#   so code writes #include "platform/Registry.h". DEPS are part of the library's interface (its
#   headers use them); PRIVATE_DEPS only its sources, so their headers and usage requirements stay
#   out of its users (a static library's users still link them).
function(corvanta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  corvanta_qt_automoc(${name} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  corvanta_precompiled_headers(${name} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  if(CORVANTA_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANTA_UNITY_BATCH})
    foreach(source ${ARG_SOURCES})
      get_filename_component(path "${source}" ABSOLUTE)
      file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
      if(path IN_LIST CORVANTA_UNITY_SEPARATE)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

# Every program carries a version record (platform/VersionResource.h) made from the project version:
# an ELF note written by a source generated here. PRODUCT defaults to the project, DESCRIPTION to
# the program's name.
set(CORVANTA_COMPANY "Corvanta")
set(CORVANTA_COPYRIGHT "Copyright (C) Corvanta")
set(CORVANTA_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
if(PROJECT_VERSION_TWEAK)
  set(CORVANTA_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
endif()

# corvanta_version_record(<target> <product> <description> [<program name>]): the program name
# (InternalName, OriginalFileName) defaults to the target's.
function(corvanta_version_record name product description)
  set(program "${name}")
  if(ARGC GREATER 3)
    set(program "${ARGV3}")
  endif()
  set(CompanyName "${CORVANTA_COMPANY}")
  set(FileDescription "${description}")
  if(NOT description)
    set(FileDescription "${program}")
  endif()
  set(FileVersion "${CORVANTA_FILE_VERSION}")
  set(InternalName "${program}")
  set(LegalCopyright "${CORVANTA_COPYRIGHT}")
  set(OriginalFileName "${program}")
  set(ProductName "${product}")
  if(NOT product)
    set(ProductName "${PROJECT_NAME}")
  endif()
  set(ProductVersion "${CORVANTA_FILE_VERSION}")
  set(strings "")
  foreach(key CompanyName FileDescription FileVersion InternalName LegalCopyright OriginalFileName ProductName
              ProductVersion)
    string(REPLACE "\\" "\\\\" value "${${key}}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND strings "        {\"${key}\", \"${value}\"},\n")
  endforeach()
  string(REPLACE "." ", " words "${CORVANTA_FILE_VERSION}")
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_version.cpp")
  file(CONFIGURE OUTPUT "${file}" CONTENT
"// Generated by corvanta_version_record; do not edit.
#include \"platform/VersionResource.h\"

CORVANTA_VERSION_RECORD({
    .fileVersion = {${words}},
    .productVersion = {${words}},
    .tables = {{.language = 0x0409, .codePage = 1252, .strings = {
${strings}    }}},
})
" @ONLY)
  target_sources(${name} PRIVATE "${file}")
endfunction()

# corvanta_executable(<name> SOURCES ... [DEPS ...] [PRODUCT text] [DESCRIPTION text]
#                     [NO_VERSION_RECORD])
#   NO_VERSION_RECORD is for programs whose sources place a record of their own.
function(corvanta_executable name)
  cmake_parse_arguments(ARG "NO_VERSION_RECORD" "PRODUCT;DESCRIPTION" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  corvanta_qt_automoc(${name} ${ARG_DEPS})
  corvanta_precompiled_headers(${name} ${ARG_DEPS})
  if(NOT ARG_NO_VERSION_RECORD)
    corvanta_version_record(${name} "${ARG_PRODUCT}" "${ARG_DESCRIPTION}")
  endif()
endfunction()

# corvanta_test(<name> FOLDER <platform|common|...> KIND <unit|gui|e2e> SOURCES ... [DEPS ...]
#               [HELPERS target ...] [XVFB] [WM] [DBUS] [SERIAL] [TIMEOUT seconds] [RESOURCE_LOCK name]
#               [OWN_VERSION_RECORD])
#   Each test case runs in its own process with its own data root (tests/support/TestMain.cpp),
#   so CTest can run them in parallel. Cases are found in the sources at configure time (TEST,
#   TEST_F); keep parameterised cases as tables inside one case. HELPERS are executables the
#   test starts: they are built first and found next to the test (corvanta::test::HelperPath).
#   RESOURCE_LOCK: cases that take something every data root shares (fixed TCP ports) never run
#   beside another case holding the same lock. XVFB runs each case under an X server of its own;
#   WM also starts a window manager (openbox) on it, as a desktop runs one;
#   DBUS on a session bus of its own with an XDG_DATA_HOME of its own (scripts/dbus-exec).
#   SERIAL: closed loops of camera and head in real time run with no other case beside them.
#   Test programs share one version record ("corvanta-test", compiled once); OWN_VERSION_RECORD gives
#   the program a record of its own name, for the cases that read it.
function(corvanta_test name)
  cmake_parse_arguments(ARG "XVFB;WM;DBUS;SERIAL;OWN_VERSION_RECORD" "FOLDER;KIND;TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPS;HELPERS" ${ARGN})
  if(NOT ARG_FOLDER OR NOT ARG_KIND)
    message(FATAL_ERROR "corvanta_test(${name}) needs FOLDER and KIND")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(CORVANTA_PCH)
    target_precompile_headers(${name} REUSE_FROM corvanta_test_pch)
  endif()
  list(LENGTH ARG_SOURCES source_count)
  if(CORVANTA_UNITY AND source_count GREATER 1)
    # A program's sources compile as one translation unit: they share most of their headers.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # GCC counts the sources a unit includes as headers, so a TEST_F class derived from a fixture in
    # its source's anonymous namespace draws -Wsubobject-linkage: sound code, as it was in a source
    # of its own (scripts/tsan builds the tests with GCC).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  corvanta_automoc_if_declared(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_KIND STREQUAL "unit")
    target_link_libraries(${name} PRIVATE corvanta_testmain_unit ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE corvanta_testmain_gui ${ARG_DEPS})
  endif()
  if(ARG_OWN_VERSION_RECORD)
    corvanta_version_record(${name} "" "")
  else()
    if(NOT TARGET corvanta_test_version_record)
      add_library(corvanta_test_version_record OBJECT)
      target_include_directories(corvanta_test_version_record PRIVATE ${PROJECT_SOURCE_DIR})
      corvanta_version_record(corvanta_test_version_record "" "" corvanta-test)
    endif()
    target_link_libraries(${name} PRIVATE corvanta_test_version_record)
  endif()
  foreach(helper ${ARG_HELPERS})
    add_dependencies(${name} ${helper})
  endforeach()
  set(platform_env "QT_QPA_PLATFORM=offscreen")
  set(emulator "")
  if(ARG_DBUS)
    list(APPEND emulator "${PROJECT_SOURCE_DIR}/scripts/dbus-exec")
  endif()
  if(ARG_XVFB OR ARG_WM)
    list(APPEND emulator "${PROJECT_SOURCE_DIR}/scripts/xvfb-exec")
    if(ARG_WM)
      list(APPEND emulator "--wm")
    endif()
    set(platform_env "QT_QPA_PLATFORM=xcb")
  endif()
  if(emulator)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  endif()
  gtest_add_tests(TARGET ${name} SOURCES ${ARG_SOURCES} TEST_LIST cases)
  set_tests_properties(${cases} PROPERTIES
    LABELS "${ARG_FOLDER};${ARG_KIND}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${platform_env}")
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${cases} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_SERIAL)
    set_tests_properties(${cases} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# corvanta_bench(<name> SOURCES ... [DEPS ...]): google-benchmark programs with ratio reporting.
function(corvanta_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE corvanta_benchsupport ${ARG_DEPS})
  corvanta_version_record(${name} "" "")
endfunction()

# corvanta_fuzz(<name> SOURCES ... [DEPS ...])
#   A fuzz target: SOURCES define LLVMFuzzerTestOneInput. Its seed corpus lies in
#   tests/fuzz/corpus/<name>/. In a normal build the target is a replayer that feeds every corpus
#   file once and runs as a test; with CORVANTA_FUZZ (clang, scripts/fuzz) it is a libFuzzer program.
function(corvanta_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(corpus "${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name}")
  if(NOT EXISTS "${corpus}")
    message(FATAL_ERROR "corvanta_fuzz(${name}): no seed corpus in ${corpus}")
  endif()
  if(CORVANTA_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(CORVANTA_TESTS)
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/support/ReplayMain.cpp)
    add_test(NAME ${name}.corpus COMMAND ${name} "${corpus}")
    set_tests_properties(${name}.corpus PROPERTIES LABELS "fuzz;unit" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    return()
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  corvanta_qt_automoc(${name} ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY CORVANTA_FUZZ_TARGETS ${name})
endfunction()
