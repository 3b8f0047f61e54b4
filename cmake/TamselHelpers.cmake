# Shared build settings and helpers for every target of the project.

set(TAMSEL_WARNINGS -Wall -Wextra -Wshadow -Wformat=2 -Wformat-security -Wnon-virtual-dtor)
# Warnings are errors in the project's own builds (the presets and CI turn this on); a
# downstream build with a newer compiler is not broken by a new warning.
if(TAMSEL_WERROR)
  list(APPEND TAMSEL_WARNINGS -Werror)
endif()

if(TAMSEL_SANITIZE)
  set(TAMSEL_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${TAMSEL_SAN_FLAGS})
  add_link_options(${TAMSEL_SAN_FLAGS})
endif()

# Line and branch counts for scripts/coverage; the preload object resets these options like the
# sanitizer ones, so the programs it is loaded into write no counts of it.
if(TAMSEL_COVERAGE)
  add_compile_options(--coverage -fprofile-update=atomic)
  add_link_options(--coverage)
endif()

if(TAMSEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAMSEL_FUZZ needs clang (CXX=clang++)")
  endif()
  # Optimised a little (the build type is Debug, for its checks and symbols): unoptimised code
  # under the sanitizers and the coverage hooks runs several times slower per input.
  set(TAMSEL_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -O1)
  add_compile_options(${TAMSEL_FUZZ_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# tamsel_warnings(target): the project's warning set.
function(tamsel_warnings target)
  target_compile_options(${target} PRIVATE ${TAMSEL_WARNINGS})
endfunction()

# tamsel_add_gtest(name SOURCES ... LIBS ... [ENV k=v ...] [LABELS ...] [TIMEOUT seconds])
# One GoogleTest executable registered with CTest (one CTest entry per test case). Without
# LABELS the tests are labelled by their folder: tests/unit -> unit, tests/emulator* ->
# emulator, tests/image -> image. Each test case must finish within TIMEOUT seconds (default 10,
# also under the sanitizers): a walk that should stop at once cannot pass by running for minutes.
function(tamsel_add_gtest name)
  if(NOT TAMSEL_TESTS OR TAMSEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    tamsel_folder_label(ARG_LABELS)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 10)
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  tamsel_warnings(${name})
  # g++ 12 at -O3 reports overlaps and overflows inside std::string and std::vector code of the
  # test fixtures that cannot happen (known compiler false positives); keep them out of tests.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-Wno-restrict -Wno-stringop-overflow>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  # A parameterised test is named by its row's name alone: the printed parameter value would put
  # raw bytes of a structure (padding included) into the name, different in every build.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES NO_PRETTY_TYPES
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # Discovered tests get their properties from a script CTest reads after the discovery, since
  # list-valued properties such as several ENV entries do not survive the discovery arguments.
  if(ARG_ENV OR ARG_LABELS)
    set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_props.cmake)
    file(GENERATE OUTPUT ${props_file} CONTENT
"if(${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${ARG_ENV}\" LABELS \"${ARG_LABELS}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
  endif()
endfunction()

# tamsel_folder_label(out): the test label of the current folder (unit, emulator, image, e2e).
function(tamsel_folder_label out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  if(top MATCHES "^emulator")
    set(top emulator)
  endif()
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# tamsel_add_fuzzer(name SOURCES ... LIBS ... [CORPUS dir] [SECONDS n])
# (scripts/fuzz runs every target for longer, in parallel, with the same seeds and dictionary.)
# A libFuzzer target; CTest runs it briefly (default 5 seconds).
function(tamsel_add_fuzzer name)
  if(NOT TAMSEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 5)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  tamsel_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # The run starts from the committed seeds (tests/fuzz/seeds/<name>, made by scripts/fuzz-seeds)
  # and any CORPUS folder; what it finds goes into a folder of the build. A dictionary
  # tests/fuzz/dict/<name>.dict is handed to the text parsers' targets.
  set(corpus_args)
  set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${name})
  set(sources)
  if(EXISTS ${seeds})
    list(APPEND sources ${seeds})
  endif()
  if(ARG_CORPUS)
    list(APPEND sources ${ARG_CORPUS})
  endif()
  if(sources)
    set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${work})
    set(corpus_args ${work} ${sources})
  endif()
  set(dict ${PROJECT_SOURCE_DIR}/tests/fuzz/dict/${name}.dict)
  if(EXISTS ${dict})
    list(APPEND corpus_args -dict=${dict})
  endif()
  # One input that takes longer than 2 seconds is a finding (-timeout), and the whole run ends a
  # few seconds after its time is up.
  math(EXPR ctest_timeout "${ARG_SECONDS} + 15")
  add_test(NAME fuzz.${name}
    COMMAND ${name} -max_total_time=${ARG_SECONDS} -timeout=2 -rss_limit_mb=2048 -print_final_stats=1 ${corpus_args})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${ctest_timeout})
endfunction()
