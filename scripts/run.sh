#!/usr/bin/env bash
# Installs what building and running need when it is missing, builds mivo and starts
# build/mivo with the set.ini beside it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" build run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target mivo
exec "$root/build/mivo"
