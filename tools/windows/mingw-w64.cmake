# Cross-builds 64-bit Windows binaries on Debian with MinGW-w64 (the POSIX-threads compilers, which give the
# standard library its threads and mutexes).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# Libraries and headers come from the MinGW-w64 tree and from the dependencies built for Windows beside the
# build (BORSTENSPIEL_WINDOWS_DEPENDENCIES); programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${BORSTENSPIEL_WINDOWS_DEPENDENCIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework's CMake package is Debian's (it brings a native juceaide, which runs here); it lives in the
# build machine's multiarch folder, which the cross compiler does not search on its own.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
list(APPEND CMAKE_PREFIX_PATH /usr/lib/x86_64-linux-gnu/cmake)

# Self-contained binaries: the compiler's runtime is linked in, so they need nothing but system DLLs.
set(link_flags "-static -static-libgcc -static-libstdc++")

# The framework includes the libraries' headers and links them by name, as from a system folder.
if(BORSTENSPIEL_WINDOWS_DEPENDENCIES)
    set(CMAKE_C_FLAGS_INIT "-isystem ${BORSTENSPIEL_WINDOWS_DEPENDENCIES}/include")
    set(CMAKE_CXX_FLAGS_INIT "-isystem ${BORSTENSPIEL_WINDOWS_DEPENDENCIES}/include")
    string(APPEND link_flags " -L${BORSTENSPIEL_WINDOWS_DEPENDENCIES}/lib")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags}")
