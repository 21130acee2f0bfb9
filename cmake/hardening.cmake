# The hardening Debian builds its packages with, for every target of the Linux build, so
# that the suite tests the program as it ships:
#   position-independent executables (-fPIE, -pie), -fstack-protector-strong,
#   -D_FORTIFY_SOURCE=2 where the code is optimised (the Debian package builds with -O2,
#   CMake's RelWithDebInfo), and a read-only relocation table bound at start
#   (-Wl,-z,relro,-z,now).
# The Windows build is a static MinGW program outside all this.
if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro,-z,now)

# The C library's checked functions need optimisation (glibc warns without it, an error under
# NORL_WERROR), and the sanitizers bring checks of their own that the checked functions would
# bypass.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
