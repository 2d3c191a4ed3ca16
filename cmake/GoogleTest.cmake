# Provides GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main: from the installed
# package on the host, or built from Debian's googletest sources for a cross target, where no
# installed copy fits.

option(QUORLEX_GTEST_FROM_SOURCE "Build googletest from its sources instead of finding it" OFF)
set(QUORLEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "googletest sources to build")

if(NOT QUORLEX_GTEST_FROM_SOURCE)
  find_package(GTest REQUIRED)
  return()
endif()

if(NOT EXISTS ${QUORLEX_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No googletest sources in ${QUORLEX_GTEST_SOURCE_DIR}")
endif()

set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)

add_subdirectory(${QUORLEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# googletest names its targets GTest::... itself; older sources may not.
foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
