# One CTest test per GoogleTest suite of a test program, instead of one per
# test: each suite runs in one process, so a program whose start-up is costly
# (an application object, fonts) starts once per suite. The suites are listed
# from the built program after each build, as gtest_discover_tests does.
#
#   gtest_add_suites(target [PROPERTIES name value ...])
#
# Run as a script (-P) at build time, it writes the tests of one program.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    # Suites start at the line's beginning and end with a dot; a comment of
    # the parameter's type may follow.
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([=[${suite}]=] [==[${TEST_EXECUTABLE}]==] [=[--gtest_filter=${suite}.*]=])\n"
        "set_tests_properties([=[${suite}]=] PROPERTIES ${TEST_PROPERTIES})\n")
    endif()
  endforeach()
  file(WRITE "${TEST_FILE}" "${script}")
  return()
endif()

set(_gtest_suites_script "${CMAKE_CURRENT_LIST_FILE}")

function(gtest_add_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  # Quoted for the generated set_tests_properties call.
  set(properties "")
  foreach(item IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_FILE=${tests_file}"
            -D "TEST_PROPERTIES=${properties}"
            -P "${_gtest_suites_script}"
    BYPRODUCTS "${tests_file}"
    VERBATIM)
  # CTest reads the file when it runs; before the first build it is missing.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${tests_file}]==])\n  include([==[${tests_file}]==])\nelse()\n"
    "  add_test([=[${target}_NOT_BUILT]=] ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
