# What nearly every folder needs is found here; a library that only some folders use is found in the
# folder that uses it first (GLOBAL where later folders link it too), and nothing is found before
# code uses it.
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus)
find_package(PkgConfig REQUIRED)

if(CORVANTA_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(CORVANTA_BENCH)
  find_package(benchmark REQUIRED)
endif()
