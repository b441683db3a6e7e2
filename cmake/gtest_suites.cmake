# Writes a ctest file with one entry per test suite of a Google Test program: each entry runs the
# program once for all of its suite's tests. Run after the program is built:
#   cmake -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D WORKING_DIR=... -D TIMEOUT=... [-D LABELS=...]
#         -P gtest_suites.cmake
execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
                WORKING_DIRECTORY ${WORKING_DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${rc}):\n${out}")
endif()
string(REPLACE ";" "," out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(content "")
foreach(line IN LISTS lines)
  # A suite's line starts at the margin ("Suite." or "Prefix/Suite.  # TypeParam = ..."); its
  # tests' lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND content
      "add_test([=[${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=] --gtest_brief=1)\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIR}]=]"
      " TIMEOUT ${TIMEOUT} LABELS [=[${LABELS}]=])\n")
  endif()
endforeach()
file(WRITE ${CTEST_FILE} "${content}")
