#!/bin/sh
# Sets up, builds the program and ciarlotto-gen (nothing else: no tests, no benchmarks) into
# build/ (or $CIARLOTTO_BUILD_DIR), and opens the program. Says nothing unless the build fails.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${CIARLOTTO_BUILD_DIR:-build}
log="$dir/open.log"
mkdir -p "$dir"
{
  cmake --preset release -B "$dir" &&
    cmake --build "$dir" -j "${CIARLOTTO_JOBS:-$(nproc)}" --target ciarlotto ciarlotto-gen sample_text
} > "$log" 2>&1 || {
  cat "$log" >&2
  echo "open.sh: the build failed; its whole log is in $log" >&2
  exit 1
}
exec "$dir/ciarlotto"
