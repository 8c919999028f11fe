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

# kovra_report_not_run BUILD_LOG CTEST_OUTPUT CTEST_LAST_LOG
# What a test run left out: the cases that the configure did not register (or
# the parts it did not build) with what to install, from its messages in the
# build log, and every case that CTest reports as not run with the reason the
# case gave (GoogleTest's skip message, the Python runner's "skipped:" line).
kovra_report_not_run() {
  local log=$1 results=$2 last=$3
  local unregistered skipped
  unregistered=$(sed -n 's/^-- \(.*\(not registered\|not built\|is OFF (install\).*\)$/\1/p' "$log" | sort -u)
  skipped=$(sed -n '/The following tests did not run:/,/^[^\t]/s/^\t *[0-9]* - \(.*\) (.*)$/\1/p' "$results")
  echo
  if [ -z "$unregistered" ] && [ -z "$skipped" ]; then
    echo "not run: nothing (every case was registered and ran)"
    return 0
  fi
  echo "not run:"
  if [ -n "$unregistered" ]; then
    sed 's/^/  unregistered: /' <<<"$unregistered"
  fi
  if [ -n "$skipped" ] && [ -f "$last" ]; then
    awk -v names="$skipped" '
      BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; ++i) wanted[list[i]] = 1 }
      /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); reason = ""; next_is = 0; next }
      name != "" && reason == "" && next_is { reason = $0; next_is = 0 }
      name != "" && reason == "" && /: Skipped$/ { next_is = 1 }
      name != "" && reason == "" && /^skipped: / { reason = substr($0, 10) }
      name != "" && index($0, "\"" name "\" end time") == 1 {
        if (name in wanted) printf "  skipped: %s: %s\n", name, (reason != "" ? reason : "no reason given")
        name = ""
      }' "$last"
  fi
}
