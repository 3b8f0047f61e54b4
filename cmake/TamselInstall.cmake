# What `cmake --install` puts where (GNU directories), and the packages CPack makes from it.
#
#   sbin/                                 tamsel (an administration tool, as the other adapter
#                                         and disk maintenance tools are)
#   bin/                                  tamsel-emu, tamsel-image
#   lib/tamsel/                           the emulator's preload object (found by tamsel-emu
#                                         relative to its own folder)
#   share/man/man8/, share/man/man1/      tamsel's manual page; the emulator's and the image
#                                         tool's
#   share/bash-completion/completions/    completion for the three programs
#   share/doc/tamsel/                     README, the user guides (docs/*.md but the design
#                                         notes, which stay with the source), the sample
#                                         files, the licence (copyright)
#   share/lintian/overrides/tamsel        the help texts' own spellings

set(CPACK_PACKAGE_CONTACT "The Tamsel Developers <maintainers@tamsel.example>" CACHE STRING
  "The package maintainer (name and address)")
set(TAMSEL_DOC_DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tamsel)

if(TARGET tamsel)
  install(TARGETS tamsel RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT programs)
endif()
foreach(program tamsel-emu tamsel-image)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  endif()
endforeach()
if(TARGET tamsel-emu-preload)
  install(TARGETS tamsel-emu-preload
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tamsel
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT programs)
endif()
# In the packages, the installed programs carry no compiler marks (.comment) either: those of the
# C runtime's start files and the static C++ library are taken out after the install.
find_program(TAMSEL_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(TAMSEL_REPRODUCIBLE AND TAMSEL_OBJCOPY)
  set(installed_binaries)
  foreach(pair tamsel:${CMAKE_INSTALL_SBINDIR} tamsel-emu:${CMAKE_INSTALL_BINDIR}
      tamsel-image:${CMAKE_INSTALL_BINDIR} tamsel-emu-preload:${CMAKE_INSTALL_LIBDIR}/tamsel)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 folder)
    if(TARGET ${target})
      list(APPEND installed_binaries "${folder}/$<TARGET_FILE_NAME:${target}>")
    endif()
  endforeach()
  install(CODE "
    foreach(file ${installed_binaries})
      if(IS_ABSOLUTE \"\${file}\")
        set(path \"\$ENV{DESTDIR}\${file}\")
      else()
        set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
      endif()
      execute_process(COMMAND \"${TAMSEL_OBJCOPY}\" --remove-section=.comment \"\${path}\"
        RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"cannot remove the compiler marks of \${path}\")
      endif()
    endforeach()" COMPONENT programs)
endif()

foreach(page ${TAMSEL_MAN_PAGES})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${TAMSEL_MAN_DIR}/${page}.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT programs)
endforeach()

if(TARGET tamsel-completion)
  install(FILES ${TAMSEL_COMPLETION_DIR}/tamsel
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)
endif()
install(FILES ${TAMSEL_COMPLETION_DIR}/tamsel-emu ${TAMSEL_COMPLETION_DIR}/tamsel-image
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)

# The design notes are for the project's developers; they stay in the source.
file(GLOB TAMSEL_DOC_PAGES ${PROJECT_SOURCE_DIR}/docs/*.md)
list(REMOVE_ITEM TAMSEL_DOC_PAGES ${PROJECT_SOURCE_DIR}/docs/design.md)
# The licence is the copyright file's text (below), so LICENSE itself is not installed again.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${TAMSEL_DOC_PAGES}
  DESTINATION ${TAMSEL_DOC_DESTINATION} COMPONENT programs)
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/docs/samples)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/samples
    DESTINATION ${TAMSEL_DOC_DESTINATION} COMPONENT programs)
endif()

# Debian wants its own copyright file and a compressed changelog in the package's doc folder.
include(cmake/TamselDebianDocs.cmake)
tamsel_debian_docs(${CMAKE_BINARY_DIR}/debian-doc)
install(FILES
    ${CMAKE_BINARY_DIR}/debian-doc/copyright
    ${CMAKE_BINARY_DIR}/debian-doc/changelog.gz
  DESTINATION ${TAMSEL_DOC_DESTINATION} COMPONENT programs)
# Two help texts keep their spellings word for word; lintian is told so.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/tamsel.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tamsel COMPONENT programs)
# The library's development files are a package of their own, with the same two files.
install(FILES
    ${CMAKE_BINARY_DIR}/debian-doc/copyright
    ${CMAKE_BINARY_DIR}/debian-doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvornlib2-dev COMPONENT vornlib2)

# ---- packages ----------------------------------------------------------------------------------
# Two Debian packages, tamsel (the programs, their pages, completion and docs) and
# libvornlib2-dev (the controller access library: headers, archive, CMake package, pkg-config
# file), and one .tar.gz holding everything.
set(CPACK_PACKAGE_NAME tamsel)
set(CPACK_PACKAGE_VENDOR "The Tamsel Developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Each description: the synopsis, then the extended text in lines of at most 80 characters.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tamsel)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION admin)
string(JOIN "\n" CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "maintenance utility for Zandri SAS host bus adapters"
  "Tamsel lists the SAS host bus adapters of a host, validates and flashes"
  "firmware and boot images, uploads flash regions into files, programs"
  "manufacturing data and runs pass/fail tests."
  "The package also holds tamsel-emu, an adapter emulator that runs tamsel and"
  "scripts without hardware, and tamsel-image, which builds and inspects"
  "firmware, boot and flash images.")
set(CPACK_DEBIAN_VORNLIB2_PACKAGE_NAME libvornlib2-dev)
set(CPACK_DEBIAN_VORNLIB2_PACKAGE_SECTION libdevel)
string(JOIN "\n" CPACK_DEBIAN_VORNLIB2_DESCRIPTION
  "controller access library for Zandri SAS host bus adapters"
  "VornLib2 discovers the adapters behind the driver's control nodes and carries"
  "every host-interface message, driver query and reset to a controller. This"
  "package holds its headers, the static library, a CMake package and a"
  "pkg-config file.")
# The dependencies are read from the programs' shared libraries when dpkg-shlibdeps is there.
find_program(TAMSEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TAMSEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
# Every timestamp in the packages is the changelog's date, unless SOURCE_DATE_EPOCH is set.
set(TAMSEL_CPACK_CONFIG ${CMAKE_BINARY_DIR}/TamselCPackConfig.cmake)
file(WRITE ${TAMSEL_CPACK_CONFIG}
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${TAMSEL_SOURCE_DATE_EPOCH})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${TAMSEL_CPACK_CONFIG})
include(CPack)
