# Installation beside the program itself, and the packages CPack makes from it:
#   cmake --install build --prefix /usr/local    norl in bin/, norl.1 in share/man/man1/
#   cpack -G DEB --config build/CPackConfig.cmake    norl_<version>_<arch>.deb
# The Windows build installs the program alone and packs it as a ZIP.
include(GNUInstallDirs)

if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/man/norl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The package names as its maintainer whoever builds it, as git knows them.
function(norl_git_config key fallback out)
  set(value "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} config ${key}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(value STREQUAL "")
    set(value ${fallback})
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()
norl_git_config(user.name "norl maintainers" NORL_MAINTAINER_NAME)
norl_git_config(user.email "norl@localhost" NORL_MAINTAINER_EMAIL)

set(CPACK_PACKAGE_NAME norl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NORL_MAINTAINER_NAME} <${NORL_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audit of the pages recorded on a tape")
# One paragraph, wrapped as the Debian control file shows it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "norl reads the session listings of one tape (DOS text files BASE.1,\n"
       "BASE.2, ...), counts every page of every seat and writes three reports\n"
       "next to them: a paginated seat listing of present, missing, duplicated\n"
       "and substituted pages (BASE.lst), a control sheet to check the tape by\n"
       "hand (BASE.ver) and a CSV export (BASE.csv).")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ libraries the program links to are found by dpkg-shlibdeps where the machine
# has it; without it the package declares no dependency.
find_program(NORL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NORL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
