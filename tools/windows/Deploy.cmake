# The Windows deployment folder (`cmake --install build-windows --prefix FOLDER`): the programs
# beside the DLLs they load, Qt's plugins in their folders, qt.conf, Qt's Russian translation;
# and the targets `installer` (tintoral-2.0-setup.exe, Debian's NSIS) and `portable_zip`.
set(_deps ${TINTORAL_WINDOWS_DEPS})
set(_qt ${_deps}/qt)

if(TINTORAL_GUI)
  install(TARGETS tintoral RUNTIME DESTINATION .)
endif()
install(TARGETS tintoral-cli tintoral-cli-documents RUNTIME DESTINATION .)

set(_qt_dlls Qt6Core Qt6Gui Qt6Network Qt6Sql)
if(TINTORAL_GUI)
  list(APPEND _qt_dlls Qt6Widgets Qt6PrintSupport)
endif()
foreach(dll IN LISTS _qt_dlls)
  install(FILES ${_qt}/bin/${dll}.dll DESTINATION .)
endforeach()
# The compiler's run-time, zlib, SQLite (under Qt's driver and the program), libpq and the
# OpenSSL it speaks TLS with.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
install(FILES ${_libstdcxx} ${_libgcc}
              /usr/${TINTORAL_MINGW}/lib/libwinpthread-1.dll /usr/${TINTORAL_MINGW}/lib/zlib1.dll
              ${_deps}/bin/sqlite3.dll ${_deps}/bin/libpq.dll ${_deps}/bin/libssl-3-x64.dll
              ${_deps}/bin/libcrypto-3-x64.dll
        DESTINATION .)

# Qt's plugins: the platforms (the desktop, and offscreen for tintoral-cli-documents), the
# SQL drivers, the style, TLS and the image formats.
install(FILES ${_qt}/plugins/platforms/qwindows.dll ${_qt}/plugins/platforms/qoffscreen.dll
        DESTINATION platforms)
install(FILES ${_qt}/plugins/sqldrivers/qsqlite.dll ${_qt}/plugins/sqldrivers/qsqlpsql.dll DESTINATION sqldrivers)
install(DIRECTORY ${_qt}/plugins/styles DESTINATION . FILES_MATCHING PATTERN "*.dll")
install(DIRECTORY ${_qt}/plugins/tls DESTINATION . FILES_MATCHING PATTERN "*.dll")
install(DIRECTORY ${_qt}/plugins/imageformats DESTINATION . FILES_MATCHING PATTERN "*.dll")
install(FILES ${_qt}/translations/qtbase_ru.qm DESTINATION translations)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt.conf DESTINATION .)
install(FILES packaging/copyright DESTINATION . RENAME copyright.txt)
# The programs without their debug information: the build keeps it.
install(CODE "file(GLOB _bins \"\${CMAKE_INSTALL_PREFIX}/*.exe\" \"\${CMAKE_INSTALL_PREFIX}/*.dll\" \"\${CMAKE_INSTALL_PREFIX}/*/*.dll\")
  foreach(_b IN LISTS _bins)
    execute_process(COMMAND ${TINTORAL_MINGW}-strip --strip-unneeded \${_b})
  endforeach()")

# The icon of tintoral.exe, its shortcuts and the installer: the drawn PNGs in one .ico.
find_program(CONVERT convert REQUIRED)
if(TINTORAL_GUI)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/tintoral.ico
    COMMAND ${CONVERT} ${ICON_DIR}/tintoral-16.png ${ICON_DIR}/tintoral-32.png ${ICON_DIR}/tintoral-48.png
            ${ICON_DIR}/tintoral-256.png ${CMAKE_BINARY_DIR}/tintoral.ico
    DEPENDS ${ICON_FILES}
    COMMENT "Putting the icon into tintoral.ico"
    VERBATIM)
  file(WRITE ${CMAKE_BINARY_DIR}/tintoral.rc "1 ICON \"${CMAKE_BINARY_DIR}/tintoral.ico\"\n")
  set_source_files_properties(${CMAKE_BINARY_DIR}/tintoral.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/tintoral.ico)
  target_sources(tintoral PRIVATE ${CMAKE_BINARY_DIR}/tintoral.rc)
endif()

# tintoral-2.0-setup.exe and tintoral-2.0-portable.zip in the build folder, made from a fresh
# deployment folder.
find_program(MAKENSIS makensis)
find_program(ZIP zip)
set(_stage ${CMAKE_BINARY_DIR}/deploy/tintoral-${TINTORAL_RELEASE})
if(MAKENSIS)
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${_stage}
    COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DSTAGE=${_stage} -DVERSION=${PROJECT_VERSION}
            -DOUTFILE=${CMAKE_BINARY_DIR}/tintoral-${TINTORAL_RELEASE}-setup.exe
            -DICON=${CMAKE_BINARY_DIR}/tintoral.ico
            ${CMAKE_CURRENT_LIST_DIR}/installer.nsi
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/tintoral-${TINTORAL_RELEASE}-portable.zip
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/deploy
            ${ZIP} -qr9 ${CMAKE_BINARY_DIR}/tintoral-${TINTORAL_RELEASE}-portable.zip tintoral-${TINTORAL_RELEASE}
    DEPENDS tintoral-cli tintoral-cli-documents
    COMMENT "Making tintoral-${TINTORAL_RELEASE}-setup.exe and tintoral-${TINTORAL_RELEASE}-portable.zip"
    VERBATIM)
  if(TINTORAL_GUI)
    add_dependencies(installer tintoral)
  endif()
endif()
