# Tests: GoogleTest from the distribution (natively the installed library, for MinGW built from the
# distribution's source package). Windows test programs run under Wine through the emulator that the
# toolchain file names.
include(CTest)

if(BUILD_TESTING AND NOT TARGET GTest::gtest_main)
  if(WIN32)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    # The source tree defines the GTest:: aliases itself.
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

# vantrel_add_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [WORKING_DIRECTORY d]
#                   [SEPARATE filter... SEPARATE_TIMEOUT seconds])
# One test program per call; ctest runs the whole program as one test. Each SEPARATE gtest filter
# (long suites) runs as a test of its own, "name:filter" without its stars, left out of the main
# one, and may take SEPARATE_TIMEOUT seconds (under Wine too).
function(vantrel_add_gtest name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY;SEPARATE_TIMEOUT" "SOURCES;LIBS;LABELS;SEPARATE" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(tests ${name})
  if(T_SEPARATE)
    list(JOIN T_SEPARATE ":" others)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 --gtest_filter=-${others}
             WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
    foreach(filter ${T_SEPARATE})
      string(REGEX REPLACE "^[*/]+|[*]" "" part "${filter}")
      add_test(NAME ${name}:${part} COMMAND ${name} --gtest_brief=1 --gtest_filter=${filter}
               WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
      set_tests_properties(${name}:${part} PROPERTIES TIMEOUT ${T_SEPARATE_TIMEOUT}
                           ENVIRONMENT VANTREL_WINE_TIMEOUT=${T_SEPARATE_TIMEOUT})
      list(APPEND tests ${name}:${part})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  endif()
  if(T_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# vantrel_add_served_test(name target): runs the Windows test program `target` under Wine behind the
# scripted HTTP server of the download tests (tests/fetch/script_server.py), which listens on a free
# port of 127.0.0.1 and hands it to the program in its environment.
function(vantrel_add_served_test name target)
  add_test(NAME ${name}
    COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/fetch/script_server.py ${CMAKE_CURRENT_BINARY_DIR}/${name}-server --
            ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${target}> --gtest_brief=1
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
