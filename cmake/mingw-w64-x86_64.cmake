# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix-threads variant, which
# std::thread and std::mutex need). The libraries built by scripts/windows-deps.sh are found in
# KOR_WINDOWS_DEPS (build/windows/deps by default); the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KOR_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOR_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOR_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${KOR_MINGW_HOST}-windres)

if(NOT KOR_WINDOWS_DEPS)
  get_filename_component(KOR_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows/deps" ABSOLUTE)
endif()
set(KOR_WINDOWS_DEPS "${KOR_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows builds of SDL2, libpng and zlib")

set(CMAKE_FIND_ROOT_PATH /usr/${KOR_MINGW_HOST} ${KOR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only the Windows prefix's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${KOR_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The programs carry their own C and C++ runtimes, so that only SDL2.dll travels beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# The build's tools and the tests run under Wine's 64-bit loader (Debian's wine64 package), in a Wine
# prefix of the build tree's own (made once by the configuration), quietly, finding SDL2.dll in the
# libraries' prefix. Unix paths reach the programs as paths on Wine's drive Z:, the whole file system.
find_program(KOR_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KOR_WINE64)
  set(KOR_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${KOR_WINE_PREFIX} WINEDEBUG=-all
      "WINEPATH=Z:${KOR_WINDOWS_DEPS}/bin" WINEDLLOVERRIDES=mscoree,mshtml= ${KOR_WINE64})
endif()
