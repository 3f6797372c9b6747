# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads: Qt's headers use
# std::thread and friends, which the win32 flavour lacks). The Windows libraries (Qt, QCoro,
# QtKeychain, simdjson) come from the prefix that scripts/windows-toolchain builds; Qt's host tools
# (moc, rcc, qmlcachegen…) of the same version come from Debian.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTARN_WINDOWS_PREFIX=<prefix> …
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT TARN_WINDOWS_PREFIX)
  if(DEFINED ENV{TARN_WINDOWS_PREFIX})
    set(TARN_WINDOWS_PREFIX $ENV{TARN_WINDOWS_PREFIX})
  else()
    set(TARN_WINDOWS_PREFIX $ENV{HOME}/.cache/tarn/windows-6.4.2)
  endif()
endif()
# try_compile projects read the toolchain file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARN_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TARN_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${TARN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
