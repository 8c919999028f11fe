#!/bin/sh
# The CTest fixture of the Windows tests: starts the native simulator program
# with its control channel on a loopback port, and stops it again.
#   nativeSimulator.sh start PROGRAM PORT STATE_DIR
#   nativeSimulator.sh stop STATE_DIR
set -eu

stop_recorded() {
    pidfile=$1/simulator.pid
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    kill "$pid" 2>/dev/null || return 0
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
}

case ${1:-} in
start)
    program=$2 port=$3 state=$4
    mkdir -p "$state"
    stop_recorded "$state"  # one that an interrupted run left behind
    log=$state/simulator.log
    : > "$log"
    # Its output goes to the log, never to CTest's pipes, which would keep
    # this test from ending while the simulator runs.
    "$program" --control-port "$port" > "$log" 2>&1 < /dev/null &
    echo $! > "$state/simulator.pid"
    tries=0
    while [ $tries -lt 100 ]; do
        if grep -q "^control listening on " "$log"; then
            cat "$log"
            exit 0
        fi
        if ! kill -0 "$(cat "$state/simulator.pid")" 2>/dev/null; then
            break
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
    echo "the native simulator did not start:" >&2
    cat "$log" >&2
    stop_recorded "$state"
    exit 1
    ;;
stop)
    stop_recorded "$2"
    ;;
*)
    echo "usage: $0 start PROGRAM PORT STATE_DIR | stop STATE_DIR" >&2
    exit 2
    ;;
esac
