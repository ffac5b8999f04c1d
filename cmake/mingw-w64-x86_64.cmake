# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the posix-threads compilers, which
# std::thread needs). The runtime of the compiler and winpthread are linked in statically, so
# the programs need only the FFmpeg DLLs beside them.
#
# LV_WINDOWS_PREFIXES: folders of the libraries built for Windows (FFmpeg, GoogleTest), as
# scripts/windows/build.sh passes them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LV_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${LV_MINGW} ${LV_WINDOWS_PREFIXES})
# pkg-config sees only the Windows libraries' files, never the machine's own (SDL2 and the
# like are Linux libraries here); set at every configure, not only the first.
# (The compiler checks read this file again without the prefixes: they leave it as it is.)
if(LV_WINDOWS_PREFIXES)
  set(lv_pc_dirs "")
  foreach(prefix ${LV_WINDOWS_PREFIXES})
    list(APPEND lv_pc_dirs ${prefix}/lib/pkgconfig)
  endforeach()
  string(REPLACE ";" ":" lv_pc_dirs "${lv_pc_dirs}")
  set(ENV{PKG_CONFIG_LIBDIR} "${lv_pc_dirs}")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C library's C99 printf (%zu in trace lines), and no min/max macros from windows.h.
# GCC 12's std::atomic::wait can miss a wake-up where there is no futex (fixed in GCC 13): the
# semaphores, and with them the stop tokens the job runner waits on, use winpthreads' instead.
set(lv_windows_flags "-D__USE_MINGW_ANSI_STDIO=1 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -D_GLIBCXX_USE_POSIX_SEMAPHORE=1")
set(CMAKE_C_FLAGS_INIT "${lv_windows_flags}")
set(CMAKE_CXX_FLAGS_INIT "${lv_windows_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
# The test programs run under Wine on this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine_run.sh)
