# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread and Qt need), against the dependencies that tools/windows/cross-deps.sh builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TINTORAL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TINTORAL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TINTORAL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TINTORAL_MINGW}-windres)
set(CMAKE_AR ${TINTORAL_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TINTORAL_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# The dependencies' folder: given (cross-deps.sh gives it while it builds them), else asked of
# the script, which knows it only once they are built.
# try_compile projects get it from the variable list below or the environment.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TINTORAL_WINDOWS_DEPS)
if(DEFINED ENV{TINTORAL_WINDOWS_DEPS})
  set(TINTORAL_WINDOWS_DEPS $ENV{TINTORAL_WINDOWS_DEPS})
elseif(NOT TINTORAL_WINDOWS_DEPS OR NOT EXISTS "${TINTORAL_WINDOWS_DEPS}/.complete")
  # Asked again when the folder the cache names is gone (the script changed, so its key did).
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/cross-deps.sh --print-prefix
                  OUTPUT_VARIABLE _deps OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _deps_result)
  if(NOT _deps_result EQUAL 0)
    message(FATAL_ERROR "The Windows dependencies are not built: run tools/windows/cross-deps.sh first")
  endif()
  set(TINTORAL_WINDOWS_DEPS ${_deps} CACHE PATH "The dependencies built by tools/windows/cross-deps.sh" FORCE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TINTORAL_MINGW} ${TINTORAL_WINDOWS_DEPS} ${TINTORAL_WINDOWS_DEPS}/qt)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${TINTORAL_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Debian's own moc, rcc and uic serve the cross build of Qt.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# The build's own tools (textc, makeicons) and the tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${TINTORAL_WINDOWS_DEPS})
