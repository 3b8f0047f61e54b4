# TAMSEL_HARDENING: the distribution's hardening flags, as Debian's own builds take them from
# dpkg-buildflags (with every hardening feature on): fortified functions, a stack protector,
# format checks, a read-only relocation table bound at start (relro, bindnow); the programs are
# position-independent executables (PIE). On a machine without dpkg-buildflags the same flags
# are used as written below.
if(NOT TAMSEL_HARDENING)
  return()
endif()

find_program(TAMSEL_DPKG_BUILDFLAGS dpkg-buildflags)
set(hardening_CPPFLAGS "-D_FORTIFY_SOURCE=2")
set(hardening_CFLAGS "-fstack-protector-strong -Wformat -Werror=format-security")
set(hardening_CXXFLAGS "${hardening_CFLAGS}")
set(hardening_LDFLAGS "-Wl,-z,relro -Wl,-z,now")
if(TAMSEL_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        ${TAMSEL_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    # The build type chooses optimisation and debug information; the source and build folders
    # are mapped out by TAMSEL_REPRODUCIBLE, not by the folder dpkg-buildflags was run in.
    string(REGEX REPLACE "(^| )(-O[0-9s]?|-g|-ffile-prefix-map=[^ ]*)( |$)" " " flags " ${flags} ")
    string(REGEX REPLACE "(^| )(-O[0-9s]?|-g|-ffile-prefix-map=[^ ]*)( |$)" " " flags "${flags}")
    string(STRIP "${flags}" flags)
    set(hardening_${kind} "${flags}")
  endforeach()
endif()
foreach(flag -D_FORTIFY_SOURCE -Wl,-z,relro -Wl,-z,now)
  if(NOT "${hardening_CPPFLAGS} ${hardening_LDFLAGS}" MATCHES "${flag}")
    message(FATAL_ERROR "the hardening flags lack ${flag}")
  endif()
endforeach()
string(APPEND CMAKE_C_FLAGS " ${hardening_CPPFLAGS} ${hardening_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${hardening_CPPFLAGS} ${hardening_CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${hardening_LDFLAGS}")
endforeach()
# Position-independent executables: the objects are built as PIC (CMAKE_POSITION_INDEPENDENT_CODE)
# and the programs linked with -pie.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
message(STATUS "Hardening: ${hardening_CPPFLAGS} ${hardening_CXXFLAGS} ${hardening_LDFLAGS}, PIE")
