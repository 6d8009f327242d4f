#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: the normal build,
# the AddressSanitizer/UndefinedBehaviorSanitizer build (with the fuzz targets
# for a bounded time), the ThreadSanitizer build of the threaded code and the
# release build. Any compiler warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=(default asan tsan release)
[ $# -gt 0 ] && presets=("$@")

for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" -DQV_WERROR=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
