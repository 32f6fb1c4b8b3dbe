#!/bin/sh
# Sets up, builds and runs the whole test suite, the quick stages first, so that a fault shows
# as early as it can:
#  1. the formatting of the sources (clang-format);
#  2. the release build, warnings as errors, and its engine and window tests (the window ones on
#     the offscreen platform), then once more on one core;
#  3. the window under Xvfb, openbox and an accessibility bus, driven by mouse and keys
#     (scripts/window-trial.sh);
#  4. the Debian package made from that build, checked from outside (scripts/package.sh);
#  5. the tests built with AddressSanitizer and UndefinedBehaviorSanitizer, failing on any
#     report, leaks included;
#  6. the tests of work on several threads (the window's and those of the engine's parallel
#     builds) built with ThreadSanitizer;
#  7. the engine fuzz target for a minute (CIARLOTTO_FUZZ_SECONDS), from the seeds in
#     tests/fuzz_corpus.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=$(nproc)
# The first core this process may run on.
first_core() { taskset -cp $$ | sed 's/.*: *//; s/[-,].*//'; }
scripts/setup.sh

echo "== formatting"
unformatted=$(git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run 2>&1 | grep -c 'warning:' ||
  true)
if [ "$unformatted" -ne 0 ]; then
  git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run 2>&1 | head -n 40
  echo "formatting: $unformatted places differ from .clang-format (clang-format -i FILE mends them)"
  exit 1
fi
echo "formatting: clean"

echo "== tests"
scripts/build.sh -DCIARLOTTO_WERROR=ON
(cd "${CIARLOTTO_BUILD_DIR:-build}" &&
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 900)

# Once more on one core, where the engine has no other thread to share work with: a test that
# depends on the machine it runs on fails here rather than on the next one.
echo "== tests on one core"
(cd "${CIARLOTTO_BUILD_DIR:-build}" &&
  QT_QPA_PLATFORM=offscreen taskset -c "$(first_core)" ctest --output-on-failure -j 2 \
    --timeout 900 -LE soak)

echo "== the window under a window manager"
scripts/window-trial.sh "${CIARLOTTO_BUILD_DIR:-build}"

echo "== the Debian package"
scripts/package.sh

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
CIARLOTTO_BUILD_DIR= CIARLOTTO_PRESET=sanitize scripts/build.sh -DCIARLOTTO_WERROR=ON
(cd build-sanitize &&
  QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 1800)

echo "== tests under ThreadSanitizer"
CIARLOTTO_BUILD_DIR= CIARLOTTO_PRESET=thread scripts/build.sh
# The window's tests and the engine's of work on several threads; its single-threaded suites, ten
# times slower under the sanitizer, add nothing here.
(cd build-thread &&
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 1800 -L 'ui|threads')

echo "== fuzzing the engine for ${CIARLOTTO_FUZZ_SECONDS:-60} s"
cmake --preset fuzz > /dev/null
cmake --build build-fuzz --target fuzz_engine -j "$jobs"
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
status=0
(cd build-fuzz && ./tests/fuzz_engine -max_total_time="${CIARLOTTO_FUZZ_SECONDS:-60}" \
  -max_len=1024 -print_final_stats=1 "$found" "$top/tests/fuzz_corpus" > "$found/log" 2>&1) ||
  status=$?
tail -n 8 "$found/log"
if [ "$status" -ne 0 ]; then
  cat "$found/log" | grep -v '^#' | tail -n 60
  echo "fuzzing: FAILED (the input that failed is in build-fuzz/crash-* or leak-*)"
  exit 1
fi
echo "fuzzing: no failure"
