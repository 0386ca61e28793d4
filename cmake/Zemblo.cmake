# Helpers shared by the folders' CMake files.

# zemblo_platform_sources(<var> <facility>...): the portable part (if any) and the
# backend of each facility of platform/.
function(zemblo_platform_sources out)
  set(files)
  foreach(facility IN LISTS ARGN)
    foreach(candidate "${facility}.cpp" "${facility}.${ZEMBLO_PLATFORM_BACKEND}.cpp")
      if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${candidate}")
        list(APPEND files "${candidate}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The test framework: Debian's package natively, its sources for the cross build.
function(zemblo_setup_gtest)
  if(TARGET GTest::gtest_main)
    return()
  endif()
  if(WIN32)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # googletest's own CMake files define the GTest:: names.
  else()
    find_package(GTest REQUIRED)
  endif()
endfunction()

# zemblo_add_test(<name> SOURCES ... LIBS ...): one test program per folder; under
# the cross build CTest runs it through Wine, once for all its cases.
function(zemblo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  zemblo_setup_gtest()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no "--zemblo-argument=two words")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TZ=UTC" TIMEOUT 600)
endfunction()
