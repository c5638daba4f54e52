# Registers the cases of a GoogleTest program with ctest one test suite at a time: every suite
# runs in one process (`prog --gtest_filter=Suite.*`), so a program start under Wine is paid
# per suite rather than per case, while suites still run in parallel. The list of suites is
# taken from the program itself (`--gtest_list_tests`) just before ctest runs, as
# gtest_discover_tests(... DISCOVERY_MODE PRE_TEST) does.
#
#   quendal_discover_tests(<target> [PROPERTIES <name> <value>...] [OWN_PROCESS <suite>...]
#                          [SUITE_LOCKS <suite>=<lock>...])
#
# PROPERTIES are set on every test of the program (TIMEOUT 300 unless given). A suite named
# after OWN_PROCESS keeps one ctest test, and so one process, per case ("Suite.Case"); name
# there the suites whose cases leave state behind that the next case must not see, or whose
# cases are long and can run side by side. SUITE_LOCKS gives the tests of one suite a
# RESOURCE_LOCK (in place of one from PROPERTIES), so that only the cases that touch what
# the lock guards wait for each other.
# DISCOVERY_MODE and DISCOVERY_TIMEOUT are accepted for the same call as gtest_discover_tests.
# Every test gets QUENDALPAUSES=0 in its environment: the pauses the user is meant to see are
# skipped under test. A program that ends without gtest's summary line fails (see
# scripts/gtest-run.sh): under Wine a crashed program may end with status 0.

set(_QUENDAL_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
# Each program runs through this script, which fails a run that did not reach gtest's summary.
get_filename_component(_QUENDAL_GTEST_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/gtest-run.sh" ABSOLUTE)

function(quendal_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "DISCOVERY_MODE;DISCOVERY_TIMEOUT" "PROPERTIES;OWN_PROCESS;SUITE_LOCKS")
  set(_props ${_arg_PROPERTIES})
  if(NOT "TIMEOUT" IN_LIST _props)
    list(APPEND _props TIMEOUT 300)
  endif()
  # ENVIRONMENT is a list; the pause setting is added to whatever the caller gives.
  set(_env "QUENDALPAUSES=0")
  set(_rest "")
  list(LENGTH _props _n)
  set(_i 0)
  while(_i LESS _n)
    list(GET _props ${_i} _key)
    math(EXPR _j "${_i} + 1")
    if(_j LESS _n)
      list(GET _props ${_j} _value)
    else()
      set(_value "")
    endif()
    if(_key STREQUAL "ENVIRONMENT")
      list(APPEND _env "${_value}")
    else()
      string(APPEND _rest " [==[${_key}]==] [==[${_value}]==]")
    endif()
    math(EXPR _i "${_i} + 2")
  endwhile()
  string(APPEND _rest " ENVIRONMENT [==[${_env}]==]")

  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  get_property(_emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT _emulator)
    set(_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  file(GENERATE OUTPUT "${_include}" CONTENT
"set(_exe [==[$<TARGET_FILE:${target}>]==])
if(NOT EXISTS \"\${_exe}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
  return()
endif()
if(NOT EXISTS [==[${_list}]==] OR NOT [==[${_list}]==] IS_NEWER_THAN \"\${_exe}\"
   OR NOT [==[${_list}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
  include([==[${_QUENDAL_SUITES_SCRIPT}]==])
  quendal_list_suites([==[${_emulator}]==] \"\${_exe}\" [==[${_list}]==] [==[${_arg_OWN_PROCESS}]==])
endif()
file(STRINGS [==[${_list}]==] _filters)
foreach(_filter IN LISTS _filters)
  string(REGEX REPLACE \"[.][*]$\" \"\" _name \"\${_filter}\")
  add_test(\"\${_name}\" bash [==[${_QUENDAL_GTEST_RUN}]==] [==[${_emulator}]==] \"\${_exe}\"
           \"--gtest_filter=\${_filter}\")
  set_tests_properties(\"\${_name}\" PROPERTIES ${_rest})
  string(REGEX REPLACE \"[.].*$\" \"\" _suite \"\${_filter}\")
  foreach(_pair IN ITEMS ${_arg_SUITE_LOCKS})
    string(REPLACE \"=\" \";\" _pair \"\${_pair}\")
    list(GET _pair 0 _locked)
    list(GET _pair 1 _lock)
    if(_locked STREQUAL _suite)
      set_tests_properties(\"\${_name}\" PROPERTIES RESOURCE_LOCK \"\${_lock}\")
    endif()
  endforeach()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# At ctest time: writes one gtest filter a line to listfile, "Suite.*" for a suite and
# "Suite.Case" for each case of the suites in ownprocess. A program that cannot list its
# cases leaves a filter that fails, so the fault shows as a failing test.
function(quendal_list_suites emulator exe listfile ownprocess)
  execute_process(COMMAND ${emulator} "${exe}" --gtest_list_tests
                  OUTPUT_VARIABLE _out RESULT_VARIABLE _rc TIMEOUT 120)
  if(NOT _rc EQUAL 0)
    message(WARNING "${exe} --gtest_list_tests failed (${_rc})")
    file(WRITE "${listfile}" "LISTING_FAILED.*\n")
    return()
  endif()
  string(REPLACE ";" "\\;" _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")
  set(_filters "")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "[ \t\r]*#.*$" "" _line "${_line}")
    string(REGEX REPLACE "[ \t\r]+$" "" _line "${_line}")
    if(_line STREQUAL "")
      continue()
    endif()
    if(_line MATCHES "^[^ ].*[.]$")
      string(REGEX REPLACE "[.]$" "" _suite "${_line}")
      # if(IN_LIST) needs a policy that ctest's scripts do not set.
      list(FIND ownprocess "${_suite}" _own)
      if(_own LESS 0)
        string(APPEND _filters "${_suite}.*\n")
      endif()
    elseif(_own GREATER -1)
      string(STRIP "${_line}" _case)
      string(APPEND _filters "${_suite}.${_case}\n")
    endif()
  endforeach()
  file(WRITE "${listfile}" "${_filters}")
endfunction()
