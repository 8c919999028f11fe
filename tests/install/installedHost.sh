#!/usr/bin/env bash
# Installs the build into a fresh prefix and looks at it as a host developer
# does. MODE:
#   layout       the prefix holds the library with its version links, the
#                public headers, the pkg-config file, the CMake package, the
#                programs, the README (and the Python package when there is one)
#   pkg-config   builds examples/hostExample.c with the flags pkg-config gives
#                for the prefix and runs it against the installed simulator
#                with LD_LIBRARY_PATH naming the prefix's library folder, and
#                examples/spectrumExample.c (the second header) likewise
#   pkg-config-rpath  the same, linked with -Wl,-rpath to that folder, and run
#                with no library path (the README's two ways for a private prefix)
#   cmake        the same through find_package in a small CMake project
#
#   installedHost.sh MODE BUILD SOURCE LIBDIR C_COMPILER "PROGRAMS" PYTHON_PACKAGE(0|1)
set -euo pipefail
mode=$1 build=$2 source=$3 libdir=$4 cc=$5 programs=$6 python_package=$7

work=$(mktemp -d "${TMPDIR:-/tmp}/kovraInstall.XXXXXX")
prefix=$work/prefix
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }

# Starts the installed simulator on a free loopback port; sets address.
start_simulator() {
  # The log exists before the simulator opens it: a look at it before then
  # would fail, and under set -e end the case without a word.
  : >"$work/simulator.log"
  "$prefix/bin/kovraSimulator" --host 127.0.0.1 --port 0 >"$work/simulator.log" 2>&1 &
  sim=$!
  address=""
  for _ in $(seq 1 200); do
    address=$(sed -n 's/^listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/simulator.log")
    [ -n "$address" ] && return 0
    sleep 0.05
  done
  cat "$work/simulator.log"
  fail "the installed simulator did not start"
}

# Runs a host build against the simulator: it must acquire its five
# interferograms into its file.
run_host() {
  local host=$1
  shift
  # The library it loads is the prefix's, not the build's.
  local loaded
  loaded=$(env "$@" ldd "$host" | sed -n 's/.*libkovraDataStreamer.so.1 => \([^ ]*\).*/\1/p')
  [ "$loaded" = "$prefix/$libdir/libkovraDataStreamer.so.1" ] || fail "$host loads '$loaded'"
  start_simulator
  local out status=0
  out=$(env "$@" timeout --kill-after=5 60 "$host" "$address" "$work/host.spc" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$out"
    fail "$host exited with $status"
  fi
  echo "$out"
  grep -q "^fetched 5 interferograms, saved in $work/host.spc\$" <<<"$out" || fail "the host did not fetch 5 interferograms"
  [ -s "$work/host.spc" ] || fail "the host wrote no file"
}

# Runs a build of the spectrum example: its line must come out at 1000 cm-1.
run_spectrum_host() {
  local host=$1
  shift
  local out
  out=$(env "$@" timeout 60 "$host" 2>&1) || { echo "$out"; fail "$host failed"; }
  echo "$out"
  grep -q "^line at 1000\.[0-9] cm-1 " <<<"$out" || grep -q "^line at 999\.[0-9] cm-1 " <<<"$out" ||
    fail "the spectrum host did not find its line at 1000 cm-1"
}

case $mode in
layout)
  lib=$prefix/$libdir
  [ -f "$lib/libkovraDataStreamer.so.1.0.0" ] && [ ! -L "$lib/libkovraDataStreamer.so.1.0.0" ] ||
    fail "no $libdir/libkovraDataStreamer.so.1.0.0"
  [ "$(readlink "$lib/libkovraDataStreamer.so.1")" = libkovraDataStreamer.so.1.0.0 ] ||
    fail "libkovraDataStreamer.so.1 is not a link to libkovraDataStreamer.so.1.0.0"
  [ "$(readlink "$lib/libkovraDataStreamer.so")" = libkovraDataStreamer.so.1 ] ||
    fail "libkovraDataStreamer.so is not a link to libkovraDataStreamer.so.1"
  soname=$(readelf -d "$lib/libkovraDataStreamer.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = libkovraDataStreamer.so.1 ] || fail "SONAME is '$soname'"
  # The public headers of the source, no other.
  headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
  public=$(cd "$source/include" && find . -name '*.h' -type f | sort | tr '\n' ' ')
  [ "$headers" = "$public" ] || fail "include/ holds: $headers (the public headers: $public)"
  [ "$public" = "./kovraDataStreamer.h ./kovraSpectrum.h " ] || fail "the public headers are $public"
  for file in "$libdir/pkgconfig/kovraDataStreamer.pc" \
              "$libdir/cmake/kovraDataStreamer/kovraDataStreamerConfig.cmake" \
              "$libdir/cmake/kovraDataStreamer/kovraDataStreamerConfigVersion.cmake" \
              share/doc/kovraDataStreamer/README.md; do
    [ -f "$prefix/$file" ] || fail "no $file"
  done
  for program in $programs; do
    [ -x "$prefix/bin/$program" ] || fail "no bin/$program"
  done
  # The installed tool runs from the prefix alone: it finds the prefix's library.
  version=$(env -u LD_LIBRARY_PATH "$prefix/bin/kovraConsole" --version) || fail "bin/kovraConsole --version"
  [ "$version" = "kovraConsole 1.0.0 (library 1.0.0)" ] || fail "bin/kovraConsole --version says '$version'"
  if [ "$python_package" = 1 ]; then
    [ -n "$(find "$prefix" -path '*/kovra/__init__.py' -print -quit)" ] || fail "no Python package kovra"
  fi
  [ "$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --modversion kovraDataStreamer)" = 1.0.0 ] ||
    fail "pkg-config does not give version 1.0.0"
  # Plain paths of the prefix, as a user reads them.
  for variable in "prefix $prefix" "libdir $prefix/$libdir" "includedir $prefix/include"; do
    read -r name expected <<<"$variable"
    given=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --variable="$name" kovraDataStreamer)
    [ "$given" = "$expected" ] || fail "pkg-config's $name is '$given', not $expected"
  done
  for page in kovraConsole kovraSimulator kovraSpc; do
    [ -f "$prefix/share/man/man1/$page.1.gz" ] || fail "no share/man/man1/$page.1.gz"
  done
  echo "the prefix holds everything"
  ;;
pkg-config)
  flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs kovraDataStreamer) ||
    fail "pkg-config kovraDataStreamer"
  # shellcheck disable=SC2086
  "$cc" -Wall -Werror "$source/examples/hostExample.c" $flags -o "$work/hostExample" ||
    fail "the host does not build with: $flags"
  run_host "$work/hostExample" LD_LIBRARY_PATH="$prefix/$libdir"
  # shellcheck disable=SC2086
  "$cc" -Wall -Werror "$source/examples/spectrumExample.c" $flags -lm -o "$work/spectrumExample" ||
    fail "the spectrum host does not build with: $flags"
  run_spectrum_host "$work/spectrumExample" LD_LIBRARY_PATH="$prefix/$libdir"
  ;;
pkg-config-rpath)
  flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs kovraDataStreamer) ||
    fail "pkg-config kovraDataStreamer"
  folder=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --variable=libdir kovraDataStreamer)
  # shellcheck disable=SC2086
  "$cc" -Wall -Werror "$source/examples/hostExample.c" $flags "-Wl,-rpath,$folder" -o "$work/hostExample" ||
    fail "the host does not build with: $flags -Wl,-rpath,$folder"
  run_host "$work/hostExample" -u LD_LIBRARY_PATH
  ;;
cmake)
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  cmake -S "$source/tests/install/hostProject" -B "$work/hostBuild" "${generator[@]}" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" -DHOST_SOURCE="$source/examples/hostExample.c" \
        -DSPECTRUM_SOURCE="$source/examples/spectrumExample.c" \
        >"$work/host.log" 2>&1 || { cat "$work/host.log"; fail "the host project does not configure"; }
  cmake --build "$work/hostBuild" >>"$work/host.log" 2>&1 || { cat "$work/host.log"; fail "the host does not build"; }
  # No library path: the imported target brings the prefix's library along.
  run_host "$work/hostBuild/hostExample" -u LD_LIBRARY_PATH
  run_spectrum_host "$work/hostBuild/spectrumExample" -u LD_LIBRARY_PATH
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
