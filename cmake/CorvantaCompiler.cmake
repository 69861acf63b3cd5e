find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# GCC's optimiser reports two families of false positives in sound code: -Wrestrict inside
# std::string's operator+ (GCC bug 105329) and -Wmaybe-uninitialized on std::optional members (GCC bug
# 80635). Both come and go with the inlining level, so optimised builds fail where debug builds pass.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-restrict -Wno-maybe-uninitialized)
endif()
if(CORVANTA_WERROR)
  add_compile_options(-Werror)
endif()

if(CORVANTA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer build keeps line tables and function names, not the debugger's view of types and
# locals: its reports and stack traces still give file:line, while it compiles and links quicker.
# CORVANTA_FULL_DEBUG_INFO=ON brings the rest back for a debugger.
option(CORVANTA_FULL_DEBUG_INFO "Full debug information in the sanitizer build (default: lines only)" OFF)
if(CORVANTA_SANITIZE AND NOT CORVANTA_FULL_DEBUG_INFO AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-g1)
endif()

# The linker: mold where it is installed, else lld; GNU ld takes several times longer on the
# sanitizer build's programs. CORVANTA_LINKER names one for -fuse-ld= (mold, lld, gold, bfd), or
# "default" for the compiler's own.
set(CORVANTA_LINKER "" CACHE STRING "Linker for -fuse-ld= (mold, lld, gold, bfd, default); empty: mold, else lld")
include(CheckLinkerFlag)
if(CORVANTA_LINKER STREQUAL "")
  set(corvanta_linkers mold lld)
elseif(CORVANTA_LINKER STREQUAL "default")
  set(corvanta_linkers "")
else()
  set(corvanta_linkers ${CORVANTA_LINKER})
endif()
foreach(linker ${corvanta_linkers})
  check_linker_flag(CXX "-fuse-ld=${linker}" CORVANTA_HAVE_LINKER_${linker})
  if(CORVANTA_HAVE_LINKER_${linker})
    add_link_options("-fuse-ld=${linker}")
    message(STATUS "Linker: ${linker}")
    break()
  elseif(CORVANTA_LINKER)
    message(FATAL_ERROR "CORVANTA_LINKER=${CORVANTA_LINKER}: the compiler cannot link with it")
  endif()
endforeach()

# A program records only the shared libraries it calls: a test of the archive does not load the
# codec and transfer libraries the camera's clips and uploads need (each loaded library costs every
# process start, under the sanitizers a good part of a second for the codecs).
add_link_options("LINKER:--as-needed")

# Fuzzing build (scripts/fuzz): clang with libFuzzer's coverage in every library.
if(CORVANTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANTA_FUZZ needs clang (scripts/fuzz sets it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
