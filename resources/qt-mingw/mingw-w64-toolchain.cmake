# CMake toolchain file: Windows x86_64 via Debian 12 mingw-w64 (gcc 12, POSIX thread model).
# Used to build this static Qt 6.4.2; Qt's lib/cmake/Qt6/qt.toolchain.cmake chain-loads it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   /usr/bin/${_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER  /usr/bin/${_mingw_triple}-windres)
set(CMAKE_AR           /usr/bin/${_mingw_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${_mingw_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_NM           /usr/bin/${_mingw_triple}-nm CACHE FILEPATH "")
set(CMAKE_OBJCOPY      /usr/bin/${_mingw_triple}-objcopy CACHE FILEPATH "")
set(CMAKE_OBJDUMP      /usr/bin/${_mingw_triple}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP        /usr/bin/${_mingw_triple}-strip CACHE FILEPATH "")

# Search target headers/libs only in the mingw sysroot, programs only on the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link executables fully statically (libgcc, libstdc++, libwinpthread), so a .exe
# needs no mingw runtime DLLs next to it. Set MINGW_STATIC_RUNTIME=OFF to disable.
if(NOT DEFINED MINGW_STATIC_RUNTIME OR MINGW_STATIC_RUNTIME)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
