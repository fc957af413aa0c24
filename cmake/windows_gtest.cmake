# SPDX-License-Identifier: GPL-3.0-or-later
# GoogleTest and GoogleMock for the Windows build, compiled from the sources Debian installs
# with libgtest-dev (/usr/src/googletest), since the cross compiler cannot use the host's
# libraries. Defines the targets find_package(GTest) would: GTest::gtest, GTest::gtest_main,
# GTest::gmock, GTest::gmock_main.
set(MIVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${MIVO_GTEST_SOURCE}/CMakeLists.txt)
  message(WARNING "No GoogleTest sources in ${MIVO_GTEST_SOURCE} (libgtest-dev): the tests are not built")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${MIVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
set(GTest_FOUND TRUE)
