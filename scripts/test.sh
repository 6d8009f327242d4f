#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: the normal build,
# the AddressSanitizer/UndefinedBehaviorSanitizer build (with the fuzz targets
# for a bounded time) and the ThreadSanitizer build of the threaded code.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=(default asan tsan)
[ $# -gt 0 ] && presets=("$@")

for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
