#!/bin/bash
# Builds what Tintoral needs for 64-bit Windows from Debian's own source packages, with Debian's
# mingw-w64 (posix threads): Qt Base, SQLite (sqlite3.dll, under Qt's driver too), OpenSSL, libpq,
# libxlsxwriter, libqrencode, libzstd and googletest.
#
# The result goes to a cache folder outside the source tree whose name is a hash of this script,
# the pinned source versions and the compiler; when that folder is complete the script does
# nothing. It prints the folder on its last line of standard output, and with --print-prefix it
# only prints the folder (and fails when it is not built).
#
# Needs: the packages in tools/debian-packages.txt (mingw-w64, tcl, dpkg-dev, qt6-base-dev-tools …)
# and the source entries of Debian's archive, which it adds itself to
# /etc/apt/sources.list.d/tintoral-src.sources when apt knows no source package of qt6-base.
# Jobs: TINTORAL_DEPS_JOBS (default 8).
set -euo pipefail

# The source packages, pinned. A version no longer in the archive makes the script stop with
# a message naming it; update it here (the cache then rebuilds).
PINS=(
  "qt6-base=6.4.2+dfsg-10"
  "sqlite3=3.40.1-2+deb12u2"
  "openssl=3.0.22-1~deb12u2"
  "postgresql-15=15.20-0+deb12u1"
  "libxlsxwriter=1.1.4-2"
  "qrencode=4.1.1-1"
  "googletest=1.12.1-0.2"
  "libzstd=1.5.4+dfsg2-5"
)

HOST=x86_64-w64-mingw32
CC=$HOST-gcc-posix
CXX=$HOST-g++-posix
JOBS=${TINTORAL_DEPS_JOBS:-8}
SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TOOLCHAIN=$SCRIPT_DIR/mingw-w64.cmake

key() {
  {
    cat "${BASH_SOURCE[0]}"
    printf '%s\n' "${PINS[@]}"
    $CXX --version | head -1
    $CC -dumpfullversion
  } | sha256sum | cut -c1-16
}
CACHE_ROOT=${XDG_CACHE_HOME:-$HOME/.cache}/tintoral
PREFIX=$CACHE_ROOT/windows-$(key)

if [ "${1:-}" = --print-prefix ]; then
  [ -f "$PREFIX/.complete" ] || { echo "cross-deps: $PREFIX is not built; run $0" >&2; exit 1; }
  echo "$PREFIX"; exit 0
fi
if [ -f "$PREFIX/.complete" ]; then
  echo "cross-deps: up to date" >&2
  echo "$PREFIX"; exit 0
fi

WORK=$PREFIX.work
export TINTORAL_WINDOWS_DEPS=$PREFIX # for the toolchain file, also in CMake's test projects
mkdir -p "$PREFIX" "$WORK/src"
log() { echo "cross-deps: $*" >&2; }
stage_done() { [ -f "$WORK/$1.done" ]; }
mark() { touch "$WORK/$1.done"; }
started=$(date +%s)

# --- the sources --------------------------------------------------------------------------
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
  log "adding Debian's source entries to /etc/apt/sources.list.d/tintoral-src.sources"
  cat > /etc/apt/sources.list.d/tintoral-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update -qq
fi

# Only the upstream tarballs are used (Debian's patches are for Linux builds).
orig_of() { # package version -> path of the orig tarball
  local upstream=${2%-*}; upstream=${upstream#*:}
  ls "$WORK/src/$1_$upstream".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1
}
if ! stage_done sources; then
  ( cd "$WORK/src"
    for pin in "${PINS[@]}"; do
      pkg=${pin%%=*}; ver=${pin#*=}
      [ -n "$(orig_of "$pkg" "$ver")" ] && continue
      log "fetching the source of $pkg $ver"
      # apt-get fails the whole package when one of its files is missing (a Debian tarball
      # the mirror lacks); the orig tarball is what counts.
      apt-get source --download-only -qq "$pkg=$ver" >&2 || true
      [ -n "$(orig_of "$pkg" "$ver")" ] || { log "no source of $pkg $ver in the archive"; exit 1; }
    done )
  mark sources
fi
unpack() { # package -> folder of its unpacked upstream source
  local pin ver
  for pin in "${PINS[@]}"; do [ "${pin%%=*}" = "$1" ] && ver=${pin#*=}; done
  local dir=$WORK/unpacked/$1
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir.tmp"
    tar -C "$dir.tmp" -xf "$(orig_of "$1" "$ver")"
    mv "$dir.tmp"/* "$dir" && rmdir "$dir.tmp"
  fi
  echo "$dir"
}
mkdir -p "$WORK/unpacked"

# --- OpenSSL: libpq's TLS (sslmode=require, verify-full) ---------------------------------
if ! stage_done openssl; then
  log "building OpenSSL"
  src=$(unpack openssl)
  ( cd "$src"
    ./Configure mingw64 --cross-compile-prefix=$HOST- --prefix="$PREFIX" --libdir=lib \
      shared no-tests no-module >&2
    make -s CC=$CC CXX=$CXX -j"$JOBS" build_libs >&2
    make -s install_dev install_runtime_libs >&2 )
  mark openssl
fi

# --- libpq (PostgreSQL 15's client library) ----------------------------------------------
if ! stage_done libpq; then
  log "building libpq"
  src=$(unpack postgresql-15)
  ( cd "$src"
    CC=$CC CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" \
      ./configure --host=$HOST --prefix="$PREFIX" --with-ssl=openssl \
      --without-readline --without-icu --without-zlib >&2
    make -s -C src/include -j"$JOBS" >&2
    make -s -C src/common -j"$JOBS" >&2
    make -s -C src/port -j"$JOBS" >&2
    make -s -C src/interfaces/libpq -j"$JOBS" >&2
    make -s -C src/include install >&2
    make -s -C src/interfaces/libpq install >&2
    make -s -C src/bin/pg_config install >&2 || true )
  mark libpq
fi

# --- SQLite: the amalgamation, generated on the host (needs tclsh), as sqlite3.dll -------
# One library for Qt's driver and for the program's own calls (the online backup works on
# the driver's connection), as on Linux.
if ! stage_done sqlite; then
  log "building sqlite3.dll"
  src=$(unpack sqlite3)
  ( mkdir -p "$WORK/sqlite-gen" && cd "$WORK/sqlite-gen"
    "$src/configure" --disable-tcl >&2
    make -s sqlite3.c >&2
    mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
    $CC -O2 -shared -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE \
      -DSQLITE_ENABLE_UNLOCK_NOTIFY -o "$PREFIX/bin/sqlite3.dll" sqlite3.c \
      -Wl,--out-implib,"$PREFIX/lib/libsqlite3.dll.a" >&2
    cp sqlite3.h sqlite3ext.h "$PREFIX/include/"
    printf '%s\n' "prefix=$PREFIX" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' \
      'Name: SQLite' 'Description: SQL database engine' "Version: ${PINS[1]#*=}" \
      'Libs: -L${libdir} -lsqlite3' 'Cflags: -I${includedir}' > "$PREFIX/lib/pkgconfig/sqlite3.pc" )
  mark sqlite
fi

# --- libxlsxwriter, qrencode, googletest ---------------------------------------
cmake_cross() { # source build [cmake args…]
  local src=$1 build=$2; shift 2
  cmake -G Ninja -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DTINTORAL_WINDOWS_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@" >&2
  cmake --build "$build" -j"$JOBS" >&2
  cmake --install "$build" >&2
}
if ! stage_done xlsxwriter; then
  log "building libxlsxwriter"
  src=$(unpack libxlsxwriter)
  # Under MinGW the library opens files with the ANSI code page's fopen (it hides _WIN32 from
  # itself); with the wide calls it takes UTF-8 names, as it does built with MSVC, so that any
  # file name works.
  sed -i '/^#ifdef __MINGW32__$/{N;N;s/^#ifdef __MINGW32__\n#undef _WIN32\n#endif$//}' "$src/src/utility.c" "$src/src/packager.c"
  sed -i '/^if(NOT USE_SYSTEM_MINIZIP)$/,/^endif()$/ s/if(MSVC)/if(WIN32)/' "$src/CMakeLists.txt"
  cmake_cross "$src" "$WORK/build-xlsxwriter" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_STATIC_MSVC_RUNTIME=OFF
  mark xlsxwriter
fi
if ! stage_done qrencode; then
  log "building libqrencode"
  src=$(unpack qrencode)
  cmake_cross "$src" "$WORK/build-qrencode" -DWITH_TOOLS=OFF -DWITH_TESTS=OFF -DBUILD_SHARED_LIBS=OFF
  mark qrencode
fi
if ! stage_done zstd; then
  log "building libzstd"
  src=$(unpack libzstd)
  cmake_cross "$src/build/cmake" "$WORK/build-zstd" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF \
    -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF
  mark zstd
fi
if ! stage_done googletest; then
  log "building googletest"
  src=$(unpack googletest)
  cmake_cross "$src" "$WORK/build-googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  mark googletest
fi

# --- Qt Base 6.4.2 -----------------------------------------------------------------------
# Debian's host tools (moc, rcc, uic) drive the build; Debian strips Qt's SQLite and wintab.
if ! stage_done qt; then
  log "building Qt Base (the longest part)"
  src=$(unpack qt6-base)
  cmake -G Ninja -S "$src" -B "$WORK/build-qt" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DTINTORAL_WINDOWS_DEPS="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX/qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF \
    -DFEATURE_dynamicgl=OFF -DFEATURE_icu=OFF \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DFEATURE_system_sqlite=ON \
    -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.dll.a" \
    -DFEATURE_sql_sqlite=ON -DFEATURE_sql_psql=ON -DFEATURE_sql_odbc=OFF \
    -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_freetype=ON \
    -DPostgreSQL_ROOT="$PREFIX" -DPostgreSQL_INCLUDE_DIR="$PREFIX/include" \
    -DPostgreSQL_LIBRARY="$PREFIX/lib/libpq.a" -DPostgreSQL_LIBRARY_RELEASE="$PREFIX/lib/libpq.a" >&2
  cmake --build "$WORK/build-qt" -j"$JOBS" >&2
  cmake --install "$WORK/build-qt" >&2
  mark qt
fi

# Russian translations of Qt's own dialogs: Debian's qt6-translations-l10n, the same on Linux.
mkdir -p "$PREFIX/qt/translations"
cp /usr/share/qt6/translations/qtbase_ru.qm "$PREFIX/qt/translations/"

rm -rf "$WORK"
touch "$PREFIX/.complete"
log "done in $(( $(date +%s) - started )) s"
echo "$PREFIX"
