# Makes the forms of the usage text from its one home, src/app/usage.txt (UTF-8, LF). A line
# that holds for one system only starts with "posix:" or "windows:" (a shell's pipes and
# /dev/null against cmd.exe's echo and NUL): the text for SYSTEM (posix or windows) keeps
# that system's lines without their mark and drops the other's.
#   cmake -DFORM=header -DSYSTEM=posix -DIN=usage.txt -DOUT=usage.h -P usage.cmake
#     a C++ header with the text as a message literal, so that a character code page 437
#     lacks, or a stray %, stops the build;
#   cmake -DFORM=text -DSYSTEM=posix -DIN=usage.txt -DOUT=usage-posix.txt -P usage.cmake
#     the text alone, as the program prints it in UTF-8, for the tests;
#   cmake -DFORM=windows -DIN=usage.txt -DAFTER=lisezmoi.txt -DOUT=LISEZMOI.txt -P usage.cmake
#     the text file of the Windows archive: the Windows usage, an empty line and the text of
#     AFTER, in UTF-8 with a byte order mark and CR LF line ends, as Notepad needs to show the
#     accents.
# The build runs it whenever the text changes.
file(READ ${IN} texte)
string(REPLACE "\r\n" "\n" texte "${texte}")

if(FORM STREQUAL "windows")
  set(SYSTEM windows)
endif()
if(SYSTEM STREQUAL "posix")
  set(szAutre windows)
elseif(SYSTEM STREQUAL "windows")
  set(szAutre posix)
else()
  message(FATAL_ERROR "usage.cmake: SYSTEM is posix or windows")
endif()
# CMake's expressions know no line start but the text's: each line is matched from the line
# feed before it, with one put before the first line for the time of the change.
set(texte "\n${texte}")
string(REGEX REPLACE "\n${szAutre}:[^\n]*" "" texte "${texte}")
string(REPLACE "\n${SYSTEM}:" "\n" texte "${texte}")
string(SUBSTRING "${texte}" 1 -1 texte)

if(FORM STREQUAL "header")
  # The text goes in a raw literal as it is: only its closing sequence is out of bounds.
  string(FIND "${texte}" ")usage\"" nFin)
  if(NOT nFin EQUAL -1)
    message(FATAL_ERROR "${IN}: the text may not contain )usage\"")
  endif()
  file(WRITE ${OUT}
       "// Made at build time by cmake/usage.cmake from src/app/usage.txt: edit the text there.\n"
       "#pragma once\n\n"
       "#include \"console/console.h\"\n\n"
       "namespace norl {\n\n"
       "constexpr auto MSG_USAGE = Message(GENRE_AIDE, R\"usage(${texte})usage\"_fmt);\n\n"
       "}  // namespace norl\n")
elseif(FORM STREQUAL "text")
  file(WRITE ${OUT} "${texte}")
elseif(FORM STREQUAL "windows")
  file(READ ${AFTER} szApres)
  string(REPLACE "\r\n" "\n" szApres "${szApres}")
  set(texte "${texte}\n${szApres}")
  string(REPLACE "\n" "\r\n" texte "${texte}")
  string(ASCII 239 187 191 szBom)
  file(WRITE ${OUT} "${szBom}${texte}")
else()
  message(FATAL_ERROR "usage.cmake: FORM is header, text or windows")
endif()
