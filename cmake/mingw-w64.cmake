# Cross build for the Windows console with MinGW-w64, tested under Wine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The -posix compilers carry the thread support GoogleTest needs. Everything is linked
# statically, so norl.exe and the test binary run on a bare Windows (or Wine) without the
# MinGW runtime DLLs next to them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NORL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NORL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NORL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NORL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NORL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest and GoogleTest's test discovery run the Windows binaries through Wine.
find_program(NORL_WINE NAMES wine wine64)
if(NORL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NORL_WINE})
endif()
