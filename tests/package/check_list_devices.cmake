# Runs list-devices under the emulator's default fleet and compares its output with EXPECTED.
# MODE=example: PROGRAM is the program built in the tree.
# MODE=package: installs the library's component of BUILD_DIR into WORK_DIR/prefix, builds a copy
# of EXAMPLE against it through find_package (CONSUMER_DIR) and through pkg-config, and runs both;
# then builds the C program of CONSUMER_C_DIR against it, through pkg-config and from a CMake
# project without C++, and runs those.
# MODE=installed: the same against a library already installed under PREFIX (the packages'
# files, unpacked).
cmake_minimum_required(VERSION 3.20)

function(check_run rc what)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc})")
  endif()
endfunction()

function(run_listing program)
  set(state ${WORK_DIR}/state)
  file(REMOVE_RECURSE ${state})
  execute_process(COMMAND ${EMU} init ${state} RESULT_VARIABLE rc)
  check_run("${rc}" "tamsel-emu init")
  execute_process(COMMAND ${EMU} run ${state} -- ${program}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  check_run("${rc}" "${program}: ${err}")
  file(READ ${EXPECTED} expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${program} printed\n${out}\ninstead of\n${expected}")
  endif()
  message(STATUS "${program}: listing as expected")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "example")
  run_listing(${PROGRAM})
  return()
endif()

if(MODE STREQUAL "installed")
  set(prefix ${PREFIX})
else()
  set(prefix ${WORK_DIR}/prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    --component vornlib2 RESULT_VARIABLE rc)
  check_run("${rc}" "installing the library")
endif()
set(pkgconfig_dir ${prefix}/${LIBDIR}/pkgconfig)
foreach(file ${LIBDIR}/libvornlib2.a include/vornlib2/VornLib2.h include/vornlib2/basetypes.h
    ${LIBDIR}/cmake/VornLib2/VornLib2Config.cmake ${LIBDIR}/pkgconfig/vornlib2.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed library lacks ${file}")
  endif()
endforeach()

# COVERAGE: the library holds coverage counters; the consumers link their runtime (the link
# option of CMake's build, a library at the end of a one-step build).
set(link_flags)
set(link_libs)
if(COVERAGE)
  set(link_flags --coverage)
  set(link_libs -lgcov)
endif()

# A copy of the example, so nothing of the source tree is on any path.
file(COPY ${EXAMPLE} DESTINATION ${WORK_DIR}/source)
set(source ${WORK_DIR}/source/list-devices.cpp)

# find_package
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/with-cmake
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}"
    -DEXAMPLE_SOURCE=${source}
  RESULT_VARIABLE rc)
check_run("${rc}" "configuring the consumer")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/with-cmake RESULT_VARIABLE rc)
check_run("${rc}" "building the consumer")
run_listing(${WORK_DIR}/with-cmake/list-devices)

# pkg-config
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pkgconfig_dir}
    pkg-config --cflags --libs vornlib2
  RESULT_VARIABLE rc OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
check_run("${rc}" "pkg-config")
# The prefix is found from the file's own place, so the moved tree is still found.
string(REGEX MATCH "-I([^ ]+)" include_flag "${pc_flags}")
get_filename_component(pc_include "${CMAKE_MATCH_1}" REALPATH)
get_filename_component(installed_include "${prefix}/include/vornlib2" REALPATH)
if(NOT pc_include STREQUAL installed_include)
  message(FATAL_ERROR "pkg-config names ${pc_flags}, not the installed headers")
endif()
separate_arguments(pc_list UNIX_COMMAND "${pc_flags}")
separate_arguments(cxx_list UNIX_COMMAND "${CXX_FLAGS}")
execute_process(COMMAND ${CXX} -std=c++20 ${cxx_list} ${source}
    -o ${WORK_DIR}/list-devices-pc ${pc_list} ${link_libs}
  RESULT_VARIABLE rc)
check_run("${rc}" "building with pkg-config")
run_listing(${WORK_DIR}/list-devices-pc)

# A C program links the library too, as the README shows: the entry points have C linkage, the
# headers are C and the C++ runtime comes with the library's link flags. Once with a plain
# "cc prog.c $(pkg-config --cflags --libs vornlib2)", once from a CMake project without C++.
file(COPY ${CONSUMER_C_DIR}/ DESTINATION ${WORK_DIR}/source-c)
set(c_source ${WORK_DIR}/source-c/count-adapters.c)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pkgconfig_dir}
    pkg-config --cflags --libs vornlib2
  RESULT_VARIABLE rc OUTPUT_VARIABLE pc_c_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
check_run("${rc}" "pkg-config for the C program")
separate_arguments(pc_c_list UNIX_COMMAND "${pc_c_flags}")
execute_process(COMMAND ${CC} ${cxx_list} ${c_source} -o ${WORK_DIR}/count-c-pc ${pc_c_list}
    ${link_libs}
  RESULT_VARIABLE rc)
check_run("${rc}" "building the C program with pkg-config")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/source-c -B ${WORK_DIR}/with-cmake-c
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC}
    "-DCMAKE_C_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}"
  RESULT_VARIABLE rc)
check_run("${rc}" "configuring the C consumer")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/with-cmake-c RESULT_VARIABLE rc)
check_run("${rc}" "building the C consumer")

set(state ${WORK_DIR}/state)
foreach(program ${WORK_DIR}/count-c-pc ${WORK_DIR}/with-cmake-c/count-adapters)
  file(REMOVE_RECURSE ${state})
  execute_process(COMMAND ${EMU} init ${state} RESULT_VARIABLE rc)
  check_run("${rc}" "tamsel-emu init")
  execute_process(COMMAND ${EMU} run ${state} -- ${program}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  check_run("${rc}" "${program}: ${err}")
  if(NOT out STREQUAL "2 adapters\n")
    message(FATAL_ERROR "${program} printed ${out}")
  endif()
  message(STATUS "${program}: 2 adapters, as expected")
endforeach()
