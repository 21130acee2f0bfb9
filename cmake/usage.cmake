# Makes the two forms of the usage text from its one home, src/app/usage.txt (UTF-8, LF):
#   cmake -DFORM=header -DIN=usage.txt -DOUT=usage.h -P usage.cmake
#     a C++ header with the text as a message literal, so that a character code page 437
#     lacks, or a stray %, stops the build;
#   cmake -DFORM=windows -DIN=usage.txt -DOUT=LISEZMOI.txt -P usage.cmake
#     the text file of the Windows archive: UTF-8 with a byte order mark and CR LF line ends,
#     as Notepad needs to show the accents.
# The build runs it whenever the text changes.
file(READ ${IN} texte)
string(REPLACE "\r\n" "\n" texte "${texte}")

if(FORM STREQUAL "header")
  # The text goes in a raw literal as it is: only its closing sequence is out of bounds.
  string(FIND "${texte}" ")usage\"" nFin)
  if(NOT nFin EQUAL -1)
    message(FATAL_ERROR "${IN}: the text may not contain )usage\"")
  endif()
  file(WRITE ${OUT}
       "// Made at build time by cmake/usage.cmake from src/app/usage.txt: edit the text there.\n"
       "#pragma once\n\n"
       "#include \"platform/format.h\"\n\n"
       "namespace norl {\n\n"
       "constexpr auto MSG_USAGE = R\"usage(${texte})usage\"_fmt;\n\n"
       "}  // namespace norl\n")
elseif(FORM STREQUAL "windows")
  string(REPLACE "\n" "\r\n" texte "${texte}")
  string(ASCII 239 187 191 szBom)
  file(WRITE ${OUT} "${szBom}${texte}")
else()
  message(FATAL_ERROR "usage.cmake: FORM is header or windows")
endif()
