#!/bin/bash
# Times the default run (depth 4, 500 characters) as whole programs: ciarlotto-gen against the
# literal rescan in literal-gen, on the same text and random seed, and prints the median of each
# and their ratio. Usage: bench/whole_programs.sh [BUILD_DIR] [TEXT] [RUNS]
set -eu
build=${1:-build}
text=${2:-$(dirname "$0")/../../shared/corpus/tinyshakespeare.txt}
runs=${3:-11}

median_ms() {
    local times=()
    for ((i = 0; i < runs; ++i)); do
        # The shell's own clock, so that no process is started beside the one timed.
        local start=${EPOCHREALTIME/[.,]/}
        "$@" > /dev/null
        local end=${EPOCHREALTIME/[.,]/}
        times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2 + 1))p"
}

if ! cmp -s <("$build/ciarlotto-gen" --random-seed 5 "$text") \
    <("$build/bench/literal-gen" "$text" 4 500 5); then
    echo "the two programs wrote different texts" >&2
    exit 1
fi
fast=$(median_ms "$build/ciarlotto-gen" --random-seed 5 "$text")
literal=$(median_ms "$build/bench/literal-gen" "$text" 4 500 5)
echo "ciarlotto-gen median_us=$fast"
echo "literal-gen   median_us=$literal"
echo "ratio=$((literal / fast))"
