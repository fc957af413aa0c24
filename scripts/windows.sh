#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build: cross-compiles Qt's base module for 64-bit Windows once from Debian's own
# source package, the version of the Qt tools this Debian release serves (cached outside the
# clone, keyed by that version, the compiler and the options), then builds mivo.exe into
# build-windows/ and makes the portable zip dist/mivo-<version>-windows-x86_64.zip and the
# installer dist/mivo-<version>-windows-x86_64-setup.exe. On a release older than Debian 13
# all of it is made in a Debian 13 root (in_debian13_root).
# Usage: windows.sh [--qt-only] [--tests] [--qt-cached]
#   --qt-only   only fetch and build Qt (into the cache)
#   --qt-cached only say whether Qt is in the cache already (exit code 0) or would be built (1)
#   --tests     also build the unit tests (run them with ctest -L windows in build-windows)
# MIVO_JOBS sets the build jobs (default: all cores); MIVO_QT_CACHE the cache folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${MIVO_JOBS:-$(nproc)}
qt_only=0 tests=OFF qt_cached=0
for a in "$@"; do
  case $a in
    --qt-only) qt_only=1 ;;
    --qt-cached) qt_cached=1 ;;
    --tests) tests=ON ;;
    *) echo "usage: $0 [--qt-only] [--tests] [--qt-cached]" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/setup.sh" build windows

# in_debian13_root ARG...: windows.sh ARG... made in the Debian 13 root of
# scripts/windows-root.sh, for a machine of an older release. Its Qt for Windows is then
# Debian 13's, 6.8 (6.4 on Debian 12 gets no fixes any more), built with Debian 13's Qt tools
# and cross compiler as on a Debian 13 machine; the build, the zip and the installer land here
# as from a build on this machine, and the tests run here under this machine's Wine.
# MIVO_WINDOWS_ROOT=0 builds on this machine instead, with its own release's Qt.
in_debian13_root() {
  if [ "$tests" = ON ]; then make_zh_locale; fi
  echo "== the Windows build in a Debian 13 root (scripts/windows-root.sh; MIVO_WINDOWS_ROOT=0: on this machine)"
  exec bash "$root/scripts/windows-root.sh" bash "$root/scripts/windows.sh" "$@"
}

# Wine's ANSI code page follows the locale: zh_CN gives 936, as on a Chinese Windows.
make_zh_locale() {
  locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8' && return 0
  echo "== making the zh_CN.UTF-8 locale for the tests under Wine"
  if [ "$(id -u)" -eq 0 ]; then localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
  else sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8; fi
}

if [ -z "${MIVO_IN_WINDOWS_ROOT:-}" ] && [ "${MIVO_WINDOWS_ROOT:-1}" != 0 ] &&
   [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" != trixie ]; then
  in_debian13_root "$@"
fi

# Qt for Windows is built with the build machine's own Qt tools (moc, rcc, uic of
# qt6-base-dev-tools), so its source is the Debian source package of exactly those tools.
qt_deb_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null) ||
  { echo "windows.sh: qt6-base-dev-tools is not installed (scripts/packages.txt, [build])" >&2; exit 1; }
qt_version=${qt_deb_version#*:}
qt_version=${qt_version%%[+-]*}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cache=${MIVO_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mivo}
# The key names everything the build depends on: Qt's Debian version, the compiler and the
# options below (their hash), so a change to any of them builds a fresh copy beside the old one.
qt_options=(
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DFEATURE_tabletevent=OFF                  # Debian's repack drops its sources
  -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF -DFEATURE_openssl=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF   # the Windows platform plugin needs OpenGL
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_sql_sqlite=OFF
)
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
key=$(printf '%s\n' "$qt_deb_version" "$compiler" "${qt_options[@]}" "$(cat "$toolchain")" | sha256sum | cut -c1-10)
qt_prefix=$cache/qt-$qt_version-mingw-w64-x86_64-$key

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The Debian version of qt6-base's source that the mirror serves: the build tools' own, or,
# where the mirror has moved on, the newest of the same Qt release.
served_source() {
  local out rc=0
  out=$(apt-cache showsrc qt6-base 2>&1) || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "windows.sh: apt-cache showsrc qt6-base: exit code $rc, $(grep -m1 . <<<"$out")" >&2
    return 0
  fi
  local versions v u
  versions=$(awk '$1 == "Version:" { print $2 }' <<<"$out")
  if grep -qxF "$qt_deb_version" <<<"$versions"; then echo "$qt_deb_version"; return 0; fi
  while read -r v; do
    u=${v#*:}; u=${u%%[+-]*}
    [ "$u" != "$qt_version" ] || echo "$v"
  done <<<"$versions" | sort -V | tail -n 1
}

qt_src=$cache/src/qt6-base-$qt_deb_version

# Qt's source, from Debian's own source package: for building Qt, and for the licences of
# what the zip holds.
fetch_qt_source() {
  local src=$qt_src
  mkdir -p "$cache"
  if [ ! -f "$src/CMakeLists.txt" ]; then
    # Debian serves the source only with a deb-src entry for the mirror.
    local version codename
    version=$(served_source)
    if [ -z "$version" ]; then
      codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
      echo "== adding deb-src entries for $codename's suites where apt's sources have none"
      as_root bash "$root/scripts/deb-src.sh" "$codename" ||
        { echo "windows.sh: could not add deb-src entries (as root: bash scripts/deb-src.sh $codename)" >&2; exit 1; }
      as_root apt-get update -q >"$cache/apt-update.log" 2>&1 ||
        { tail -n 20 "$cache/apt-update.log" >&2; echo "windows.sh: apt-get update failed" >&2; exit 1; }
      version=$(served_source)
      [ -n "$version" ] || { echo "windows.sh: the mirror serves no source of qt6-base $qt_version (the build tools are $qt_deb_version)" >&2; exit 1; }
    fi
    echo "== apt-get source qt6-base=$version into $cache/src"
    rm -rf "$cache/src.part"; mkdir -p "$cache/src.part"
    (cd "$cache/src.part" && apt-get source -q --download-only qt6-base="$version" >"$cache/apt-source.log" 2>&1 &&
      dpkg-source --no-check -x qt6-base_*.dsc qt6-base-src >>"$cache/apt-source.log" 2>&1) ||
      { tail -n 20 "$cache/apt-source.log" >&2; echo "windows.sh: fetching the source of qt6-base $version failed" >&2; exit 1; }
    rm -rf "$src"; mkdir -p "$cache/src"
    mv "$cache/src.part/qt6-base-src" "$src"; rm -rf "$cache/src.part"
  fi
}

build_qt() {
  local src=$qt_src work=$cache/build-qt-$qt_version-$key
  fetch_qt_source
  echo "== Qt $qt_version for Windows: configure (log: $work/build.log)"
  # A build cut short goes on where it stopped, unless it was begun from another clone (its
  # configuration names that clone's toolchain file, which may be gone).
  if [ -f "$work/CMakeCache.txt" ] &&
     ! awk -F= -v t="$toolchain" '/^CMAKE_TOOLCHAIN_FILE:/ { same = ($2 == t) } END { exit !same }' "$work/CMakeCache.txt"; then
    rm -rf "$work"
  fi
  mkdir -p "$work"
  local t0=$SECONDS
  if ! { cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
           -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
           -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${qt_options[@]}" &&
         echo "== configured in $((SECONDS - t0)) s" &&
         cmake --build "$work" --parallel "$jobs" &&
         echo "== built in $((SECONDS - t0)) s" &&
         rm -rf "$qt_prefix" && cmake --install "$work"; } >"$work/build.log" 2>&1; then
    echo "Building Qt failed; the end of $work/build.log:" >&2
    tail -n 40 "$work/build.log" >&2
    exit 1
  fi
  echo "== Qt built and installed in $((SECONDS - t0)) s: $qt_prefix"
  # The log and ninja's step times stay with the cached copy; the build folder goes.
  cp "$work/build.log" "$qt_prefix/build.log"
  cp "$work/.ninja_log" "$qt_prefix/ninja-steps.log"
  touch "$qt_prefix/.complete"
  rm -rf "$work"
}

if [ "$qt_cached" = 1 ]; then
  [ -f "$qt_prefix/.complete" ] && echo "cached: $qt_prefix" && exit 0
  echo "not cached: $qt_prefix"
  exit 1
fi
if [ -f "$qt_prefix/.complete" ]; then
  echo "== Qt $qt_version for Windows: cached in $qt_prefix"
else
  build_qt
fi
[ "$qt_only" -eq 0 ] || exit 0

if [ "$tests" = ON ]; then make_zh_locale; fi

# make_installer STAGE SETUP.EXE: the per-user installer (NSIS) of the program's folder STAGE.
make_installer() {
  local stage=$1 out=$2 files=$build/installer-files.nsh f d
  # The uninstaller removes what was installed, deepest first, and nothing else.
  {
    (cd "$stage" && find . -type f | sort) | while read -r f; do
      f=${f#./}; printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
      d=${d#./}; printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
    done
  } >"$files"
  local t0=$SECONDS
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_QUAD="$(echo "$version.0.0.0" | cut -d. -f1-4)" \
    -DSTAGE="$stage" -DFILES="$files" -DICON="$build/src/app/icon/mivo.ico" -DOUTFILE="$out" \
    "$root/data/windows/installer.nsi" >"$build/installer.log" 2>&1 ||
    { tail -n 30 "$build/installer.log" >&2; echo "windows.sh: makensis failed; its log: $build/installer.log" >&2; exit 1; }
  echo "== installer made in $((SECONDS - t0)) s"
}

# stage_licences DIR: mivo's licence and those of everything in the zip that comes from
# elsewhere, with where each one's source is: Qt's from the source tree it was built from, the
# compiler's runtime from Debian's packages of it. CRLF line ends, for Notepad.
stage_licences() {
  local dir=$1 qt_deb part dll id licence file
  fetch_qt_source
  qt_deb=$(dpkg-parsechangelog -l "$qt_src/debian/changelog" -S Version)
  mkdir -p "$dir/qt"
  crlf_copy() { sed 's/\r*$/\r/' "$1" >"$2"; }
  crlf_copy "$root/LICENSE" "$dir/mivo.txt"
  crlf_copy "$qt_src/LICENSES/LGPL-3.0-only.txt" "$dir/qt/LGPL-3.0-only.txt"
  crlf_copy /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$dir/gcc-runtime.txt"
  crlf_copy /usr/share/doc/mingw-w64-x86-64-dev/copyright "$dir/mingw-w64.txt"
  crlf_copy /usr/share/doc/qt6-translations-l10n/copyright "$dir/qt/translations.txt"
  {
    echo "The licences of what this folder holds."
    echo
    echo "mivo.exe and the notes beside it: mivo $version, under the GNU General Public License,"
    echo "version 3 or (at your option) any later version: mivo.txt. Its source is the mivo"
    echo "source tree of the same version$(git -C "$root" rev-parse --short HEAD 2>/dev/null | sed 's/^/ (commit /; s/$/)/')."
    echo
    echo "Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, Qt6Network.dll, platforms/, styles/: Qt $qt_version"
    echo "(qtbase), under the GNU Lesser General Public License version 3: qt/LGPL-3.0-only.txt,"
    echo "which adds its permissions to the GNU GPL version 3 in mivo.txt. Built for Windows by"
    echo "scripts/windows.sh from Debian's source package qt6-base $qt_deb"
    echo "(https://deb.debian.org/debian/pool/main/q/qt6-base/); the DLLs may be replaced by"
    echo "other builds of the same Qt. Parts of other projects built into them, each under the"
    echo "licence in its file:"
    for part in "${qt_parts[@]}"; do
      IFS='|' read -r dll id licence file <<<"$part"
      # Where Qt's source keeps a part's licence only among its LICENSES/ (Qt 6.8: siphash,
      # the Unicode data, the public suffix list), that text of its SPDX id.
      if [ -n "$file" ] && [ ! -f "$qt_src/$file" ]; then
        file=LICENSES/${licence%% *}.txt
        [ -f "$qt_src/$file" ] || { echo "windows.sh: Qt's source has no licence text of $id" >&2; exit 1; }
      fi
      if [ -n "$file" ]; then
        crlf_copy "$qt_src/$file" "$dir/qt/$id.txt"
        printf '  %-18s %-24s %s, qt/%s.txt\n' "$dll" "$id" "$licence" "$id"
      else
        printf '  %-18s %-24s %s\n' "$dll" "$id" "$licence"
      fi
    done
    echo
    echo "translations/qtbase_zh_CN.qm: Qt's Chinese translation (Debian's qt6-translations-l10n),"
    echo "under the GNU GPL version 3 with the Qt Company GPL Exception 1.0: qt/translations.txt."
    echo
    echo "libstdc++-6.dll, libgcc_s_seh-1.dll: the GCC runtime libraries, under the GNU GPL version 3"
    echo "or later with the GCC Runtime Library Exception, version 3.1: gcc-runtime.txt (Debian's"
    echo "gcc-mingw-w64 source package)."
    echo
    echo "libwinpthread-1.dll, and the start-up code in mivo.exe: mingw-w64 (winpthreads under the"
    echo "MIT and BSD-3-Clause licences, the C runtime under the Zope Public License 2.1 and in the"
    echo "public domain): mingw-w64.txt (Debian's mingw-w64 source package)."
  } | sed 's/$/\r/' >"$dir/README.txt"
}

# The parts of other projects in the Qt DLLs of the zip (qt_attribution.json of each part in
# Qt's source): DLL|name|licence|its file in the source ("" for the public domain).
qt_parts=(
  "Qt6Core.dll|double-conversion|BSD-3-Clause|src/3rdparty/double-conversion/LICENSE"
  "Qt6Core.dll|easing|BSD-3-Clause|src/3rdparty/easing/LICENSE"
  "Qt6Core.dll|blake2|CC0-1.0 OR Apache-2.0|src/3rdparty/blake2/COPYING"
  "Qt6Core.dll|md4|public domain|"
  "Qt6Core.dll|md5|public domain|"
  "Qt6Core.dll|sha1|public domain|"
  "Qt6Core.dll|sha3-endian|BSD-2-Clause|src/3rdparty/sha3/BRG_ENDIAN_LICENSE"
  "Qt6Core.dll|sha3-keccak|CC0-1.0|src/3rdparty/sha3/CC0_LICENSE"
  "Qt6Core.dll|rfc6234|BSD-3-Clause|src/3rdparty/rfc6234/LICENSE"
  "Qt6Core.dll|siphash|CC0-1.0|src/corelib/tools/LICENSE.siphash"
  "Qt6Core.dll|tinycbor|MIT|src/3rdparty/tinycbor/LICENSE"
  "Qt6Core.dll|zlib|Zlib|src/3rdparty/zlib/LICENSE"
  "Qt6Core.dll|pcre2|BSD-3-Clause|src/3rdparty/pcre2/LICENCE"
  "Qt6Core.dll|pcre2-sljit|BSD-2-Clause|src/3rdparty/pcre2/LICENCE-SLJIT"
  "Qt6Core.dll|unicode-data|Unicode-DFS-2016|src/corelib/text/UNICODE_LICENSE.txt"
  "Qt6Gui.dll|freetype|FTL|src/3rdparty/freetype/LICENSE.txt"
  "Qt6Gui.dll|freetype-zlib|Zlib|src/3rdparty/freetype/ZLIB-LICENSE.txt"
  "Qt6Gui.dll|freetype-bdf|MIT|src/3rdparty/freetype/BDF-LICENSE.txt"
  "Qt6Gui.dll|freetype-pcf|MIT AND MIT-open-group|src/3rdparty/freetype/PCF-LICENSE.txt"
  "Qt6Gui.dll|harfbuzz-ng|MIT|src/3rdparty/harfbuzz-ng/COPYING"
  "Qt6Gui.dll|libpng|libpng-2.0|src/3rdparty/libpng/LICENSE"
  "Qt6Gui.dll|md4c|MIT|src/3rdparty/md4c/LICENSE.md"
  "Qt6Gui.dll|icc-srgb-profile|ICC License|src/3rdparty/icc/LICENSE.txt"
  "Qt6Gui.dll|aglfn|BSD-3-Clause|src/gui/text/AGLFN_LICENSE.txt"
  "Qt6Gui.dll|grayraster|FTL|src/3rdparty/freetype/LICENSE.txt"
  "Qt6Gui.dll|smooth-scaling|BSD-2-Clause AND Imlib2|src/gui/painting/QIMAGETRANSFORM_LICENSE.txt"
  "Qt6Gui.dll|xserverhelper|X11 AND HPND|src/gui/painting/XCONSORTIUM_LICENSE.txt"
  "Qt6Gui.dll|opengl-headers|MIT|src/gui/opengl/KHRONOS_LICENSE.txt"
  "Qt6Network.dll|publicsuffix-list|MPL-2.0|src/network/kernel/PSL-LICENSE.txt"
  "Qt6Network.dll|libpsl|BSD-3-Clause|src/3rdparty/libpsl/src/LICENSE.chromium"
)

build=$root/build-windows
# A build folder made against another Qt (on this machine, or in the Debian 13 root) starts
# afresh: CMake keeps its compiler and Qt from the first configure.
made_with="$qt_prefix $(cmake --version | head -n 1)"
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/.made-with" 2>/dev/null)" != "$made_with" ]; then
  echo "== $build was made with another Qt or CMake: made anew"
  rm -rf "$build"
fi
mkdir -p "$build"
echo "$made_with" >"$build/.made-with"
echo "== mivo for Windows: configure and build in $build"
# Qt's own toolchain file puts Qt's folder among the cross-compiler's search roots and loads ours.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DMIVO_TESTS="$tests" >"$build/configure.log" 2>&1 ||
  { tail -n 30 "$build/configure.log" >&2; echo "configuring failed; its log: $build/configure.log" >&2; exit 1; }
# The tests are listed at build time by running them under Wine: its prefix comes first.
[ "$tests" = OFF ] || bash "$root/tests/env/wine-run.sh" "$build/wine-prefix" --prepare
cmake --build "$build" --parallel "$jobs"

# The portable zip: everything mivo.exe needs in one folder.
version=$(sed -n 's/^project(mivo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=mivo-$version-windows-x86_64
stage=$build/zip/mivo
rm -rf "$build/zip"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
cp "$build/mivo.exe" "$stage/"
for m in Core Gui Widgets Network; do cp "$qt_prefix/bin/Qt6$m.dll" "$stage/"; done
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
# The system's look: qwindowsvistastyle.dll up to Qt 6.6, qmodernwindowsstyle.dll (also
# Windows 11's look) from 6.7 on.
cp "$qt_prefix"/plugins/styles/*.dll "$stage/styles/" 2>/dev/null || rmdir "$stage/styles"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  found=$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")
  [ -f "$found" ] || found=/usr/x86_64-w64-mingw32/lib/$dll
  cp "$(readlink -f "$found")" "$stage/$dll"
done
# The toolkit's own buttons in Chinese (Debian's qt6-translations-l10n), found through qt.conf.
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/" 2>/dev/null || rmdir "$stage/translations"
printf '[Paths]\r\nPrefix = .\r\n' >"$stage/qt.conf"
# Debug information out: the mingw runtime alone carries 20 MB of it.
find "$stage" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded
# No set.ini: mivo.exe writes the default at its first start, so unpacking a new version
# over the old folder keeps the teacher's file. The icon is in mivo.exe.
stage_licences "$stage/licenses"
# Every DLL the program and its plugins import is in the folder or one of Windows' own.
missing=$(for f in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
            x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
          done | sort -u | while read -r dll; do
            case $dll in Qt6*|lib*) [ -f "$stage/$dll" ] || echo "$dll" ;; esac
          done)
[ -z "$missing" ] || { echo "windows.sh: the zip lacks $missing" >&2; exit 1; }
mkdir -p "$root/dist"
make_installer "$stage" "$root/dist/$name-setup.exe"

rm -f "$root/dist/$name.zip"
# The notes for whoever unpacks the zip, beside mivo.exe, for Notepad: UTF-8 with a byte-order
# mark and CRLF. Its name is marked as UTF-8 in the zip (bsdtar does, Info-ZIP's zip does not),
# else Explorer reads it in the code page and shows garbage.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$root/data/windows/使用说明.txt"; } >"$stage/使用说明.txt"
(cd "$build/zip" && LC_ALL=C.UTF-8 bsdtar --format zip --options zip:compression-level=9 -cf "$root/dist/$name.zip" mivo)
# Its size and its files' sizes, and the installer's, also kept in build-windows/zip-contents.txt.
{
  echo "== $root/dist/$name.zip ($(du -k "$root/dist/$name.zip" | cut -f1) KiB):"
  unzip -l "$root/dist/$name.zip" | sed -n '4,$p' | sed '/^-----/,$d' | awk '$1 > 0 {printf "   %9s  %s\n", $1, $4}' | sort -k2
  echo "== $root/dist/$name-setup.exe ($(du -k "$root/dist/$name-setup.exe" | cut -f1) KiB)"
} | tee "$build/zip-contents.txt"
