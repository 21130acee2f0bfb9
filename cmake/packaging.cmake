# Installation beside the program itself, and the packages CPack makes from it:
#   cmake --install build --prefix /usr/local    norl and norl-pdf (tools/report-pdf.sh) in
#                                                bin/, their manual pages in share/man/man1/,
#                                                copyright and changelog.gz in share/doc/norl/
#   (cd build && cpack -G DEB)                   norl_<version>_<arch>.deb, as lintian wants it
# The Windows build installs the program, its usage text, the sample tape and the licence in
# one folder a user can work from, and packs them as a ZIP.
include(GNUInstallDirs)

# Who answers for the package; a distributor building it under another name sets this.
set(NORL_MAINTAINER "norl maintainers <maintainers@norl.example>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

if(NOT WIN32)
  # The manual page and the changelog are installed compressed with gzip -9n, as Debian
  # installs them; both are remade when their source changes.
  set(NORL_DEB_DIR ${PROJECT_SOURCE_DIR}/cmake/deb)
  file(STRINGS ${NORL_DEB_DIR}/changelog szEntree LIMIT_COUNT 1)
  if(NOT szEntree MATCHES "^norl \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/deb/changelog: its first entry is not version "
                        "${PROJECT_VERSION}, the project's: add an entry for it")
  endif()
  set(NORL_MAN_GZ ${PROJECT_BINARY_DIR}/norl.1.gz)
  set(NORL_PDF_MAN_GZ ${PROJECT_BINARY_DIR}/norl-pdf.1.gz)
  set(NORL_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
  foreach(pair "man/norl.1|${NORL_MAN_GZ}" "man/norl-pdf.1|${NORL_PDF_MAN_GZ}"
               "cmake/deb/changelog|${NORL_CHANGELOG_GZ}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 szSource)
    list(GET pair 1 szGz)
    add_custom_command(
      OUTPUT ${szGz}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${szSource} -DOUT=${szGz}
              -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${szSource} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
      VERBATIM)
  endforeach()
  add_custom_target(norl_docs ALL DEPENDS ${NORL_MAN_GZ} ${NORL_PDF_MAN_GZ} ${NORL_CHANGELOG_GZ})

  install(FILES ${NORL_MAN_GZ} ${NORL_PDF_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The PDF recipe, as a command of its own beside norl.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/report-pdf.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME norl-pdf)
  install(FILES ${NORL_DEB_DIR}/copyright ${NORL_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME norl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NORL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NORL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audit of the pages recorded on a tape")
# One paragraph, wrapped as the Debian control file shows it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "norl reads the session listings of one tape (DOS text files BASE.1,\n"
       "BASE.2, ...), counts every page of every seat and writes three reports\n"
       "next to them: a paginated seat listing of present, missing, duplicated\n"
       "and substituted pages (BASE.lst), a control sheet to check the tape by\n"
       "hand (BASE.ver) and a CSV export (BASE.csv). With --html it also writes\n"
       "a page map for a browser (BASE.html); with --all DIR it audits every\n"
       "tape below a folder, several at once, and sums them up in CSV, HTML or\n"
       "JSON. norl-pdf makes searchable PDFs of the paginated reports.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# norl-pdf prints through Chromium, in DejaVu Sans Mono; norl runs without them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium, fonts-dejavu-core")
# The C and C++ libraries the program links to are found by dpkg-shlibdeps where the machine
# has it; without it the package declares no dependency.
find_program(NORL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NORL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

if(WIN32)
  # The licence as Windows names and reads a text file: LICENSE.txt, CR LF line ends.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  # The sample tape beside the program, byte for byte, so the first command of LISEZMOI.txt
  # works in the folder as it is unpacked.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/TAPE01.1 ${PROJECT_SOURCE_DIR}/examples/TAPE01.2
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
