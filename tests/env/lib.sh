# SPDX-License-Identifier: GPL-3.0-or-later
# Shell pieces shared by the test scripts and the private desktops; sourced.

# fail MESSAGE: the test fails, saying why.
fail() { echo "FAIL: $*" >&2; exit 1; }

# stop_pid PID: ends the process, asked first and killed after 2.5 s.
stop_pid() {
    local pid=$1 i
    kill "$pid" 2>/dev/null || return 0
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
}

# wait_exit PID [SECONDS]: the exit code of PID, a child of this shell; the test fails when it
# has not ended within SECONDS (15).
wait_exit() {
    local pid=$1 limit=${2:-15} i
    for ((i = 0; i < limit * 10; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            return $?
        fi
        sleep 0.1
    done
    fail "process $pid did not end"
}
