# Sourced by scripts/demo and scripts/test: configure and build quietly, with
# the whole output in a log that is shown only when a step fails.
#
#   KOVRA_JOBS     parallel compile jobs (default: the number of processors; a
#                  fresh build would otherwise start a compiler per target when
#                  make is the generator)
#   KOVRA_BUILD_DIR, KOVRA_CMAKE_ARGS as the scripts describe them

kovra_jobs=${KOVRA_JOBS:-$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}

# kovra_configure SOURCE BUILD LOG [cmake arguments...]
# Ninja when it is installed, unless the build folder was made with another
# generator (CMake refuses to switch). A configure that fails leaves no cache
# behind, so that the next attempt, once the cause is mended, starts afresh
# instead of failing on what the failed one found (a missing compiler).
kovra_configure() {
  local source=$1 build=$2 log=$3
  shift 3
  local generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  if ! cmake -S "$source" -B "$build" "${generator[@]}" "$@" >"$log" 2>&1; then
    cat "$log"
    # CMake's own record of the compiler checks stays in the log.
    cat "$build"/CMakeFiles/CMake*.log >>"$log" 2>/dev/null || true
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
    echo "configure failed (the whole output is above and in $log)"
    return 1
  fi
  # What the configure decided beside the build: options it turned off.
  grep -E "not found: KOVRA_" "$log" || true
}

# kovra_build BUILD LOG [targets...]
kovra_build() {
  local build=$1 log=$2
  shift 2
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  if ! cmake --build "$build" --parallel "$kovra_jobs" "${targets[@]}" >>"$log" 2>&1; then
    cat "$log"
    echo "build failed (the whole output is above and in $log)"
    return 1
  fi
}
