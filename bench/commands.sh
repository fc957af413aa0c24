#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `mivo --call`, `--toggle` and `--countdown` from start to exit: with no instance
# running (the refusal) and handed to a running instance, N runs each (default 100), in the
# private desktop of tests/env/with-session.sh. Reference: starting and ending /bin/true.
#
#   bash bench/commands.sh [BUILD_DIR] [N]      # BUILD_DIR default build-bench, else build
set -euo pipefail
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tree=$(cd "$bench/.." && pwd)
build=${1:-}
[ -n "$build" ] || { [ -x "$tree/build-bench/mivo" ] && build=$tree/build-bench || build=$tree/build; }
runs=${2:-100}
[ -x "$build/mivo" ] || { echo "commands: no $build/mivo; build it first" >&2; exit 2; }

exec bash "$tree/tests/env/with-session.sh" python3 - "$build/mivo" "$tree/data/set.ini" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time
program, ini, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
folder = tempfile.mkdtemp(dir=os.environ.get("MIVO_SESSION_DIR"))
shutil.copy(program, folder); shutil.copy(ini, folder)
mivo = os.path.join(folder, "mivo")

def times(args, want):
    out = []
    for _ in range(runs):
        t = time.perf_counter()
        code = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        out.append((time.perf_counter() - t) * 1000)
        if code != want:
            sys.exit(f"commands: {args[1:]} ended with {code}, not {want}")
    out.sort()
    return f"{statistics.median(out):6.1f} {out[int(len(out) * 0.95) - 1]:6.1f} {out[-1]:6.1f}"

print(f"{'ms, ' + str(runs) + ' runs each':34} median    p95    max")
print(f"{'/bin/true (process floor)':34} {times(['/bin/true'], 0)}")
print(f"{'--call, no instance (code 1)':34} {times([mivo, '--call'], 1)}")
app = subprocess.Popen([mivo], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(2)
for option in ("--call", "--toggle", "--countdown"):
    print(f"{option + ', to the running instance':34} {times([mivo, option], 0)}")
app.terminate(); app.wait()
PY
