# Cross build for Linux on AArch64, where the reader finds line ends with NEON, run on this
# machine under qemu (.ci/arm64.sh):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake
# Debian: g++-aarch64-linux-gnu, qemu-user and the GoogleTest sources (googletest).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(NORL_AARCH64_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${NORL_AARCH64_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${NORL_AARCH64_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${NORL_AARCH64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GoogleTest's test discovery runs the test binary through qemu.
find_program(NORL_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(NORL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NORL_QEMU} -L /usr/${NORL_AARCH64_PREFIX})
endif()
