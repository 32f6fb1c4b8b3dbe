#!/bin/bash
# Times whole programs, each figure the median of RUNS runs taken in turns with its yardstick:
#  - the default run (depth 4, 500 characters) of ciarlotto-gen beside the literal rescan
#    (literal-gen), on tinyshakespeare;
#  - 1,000,000 characters at depth 4 beside the fixed-depth transition graph (graph-gen), on
#    tinyshakespeare and on a 100 MB text made of the corpus;
#  - the first run (500 characters) on the 100 MB text at every depth 0 to 10, with the peak
#    resident memory of ciarlotto-gen (from /usr/bin/time);
#  - cold runs of 30,000 and 1,000,000 characters at depths 4, 6, 8 and 10 on the 100 MB text
#    (on a 100 MB text of the corpus's words shuffled with CIARLOTTO_BENCH_VARIED=1, on a 1 GB
#    text with CIARLOTTO_BENCH_HUGE=1), ciarlotto-gen beside graph-gen and the whole graph built
#    in parallel by the program's own code (whole-graph-gen), each with its peak resident memory
#    per text byte, and both graphs' build and walk apart;
#  - cold runs of 1,000,000 characters at depths 2, 3 and 4 on tinyshakespeare, where a long run
#    on a small text should cost no more than through the whole graph.
# With CIARLOTTO_BENCH_COLD_ONLY=1 only the cold rows are taken.
# Each pair must write the same text. Usage: bench/whole_programs.sh [BUILD_DIR] [RUNS]; set
# CIARLOTTO_GEN to time another ciarlotto-gen (an older build, say) beside the same yardsticks.
set -eu
build=${1:-build}
runs=${2:-11}
corpus=$(dirname "$0")/../../shared/corpus
gen=${CIARLOTTO_GEN:-$build/ciarlotto-gen}
small=$corpus/tinyshakespeare.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The English and the Italian text in turns, cut at 100,000,000 bytes, as the benchmarks make it.
large=$work/large100MB.txt
while [ ! -s "$large" ] || [ "$(stat -c %s "$large")" -lt 100000000 ]; do
    cat "$small" "$corpus/divina_commedia.txt" >> "$large"
done
truncate -s 100000000 "$large"

# One run: its wall time in microseconds and its peak resident memory in KB.
timed() {
    local start=${EPOCHREALTIME/[.,]/}
    /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null 2> "$work/err"
    local end=${EPOCHREALTIME/[.,]/}
    echo "$((end - start)) $(cat "$work/rss")"
}

median() { sort -n | sed -n "$((runs / 2 + 1))p"; }

# compare NAME "OURS..." "THEIRS...": the medians of both, in turns, and their ratio.
compare() {
    local name=$1 ours=$2 theirs=$3
    if ! cmp -s <($ours) <($theirs); then
        echo "$name: the two programs wrote different texts" >&2
        exit 1
    fi
    : > "$work/a"
    : > "$work/b"
    for ((i = 0; i < runs; ++i)); do
        timed $ours | cut -d' ' -f1 >> "$work/a"
        timed $theirs | cut -d' ' -f1 >> "$work/b"
    done
    local a b
    a=$(median < "$work/a")
    b=$(median < "$work/b")
    printf '%-28s ours_ms=%8.1f  theirs_ms=%8.1f  ratio=%.2f\n' "$name" \
        "$(echo "$a / 1000" | bc -l)" "$(echo "$b / 1000" | bc -l)" "$(echo "$a / $b" | bc -l)"
}

if [ "${CIARLOTTO_BENCH_COLD_ONLY:-0}" != 1 ]; then
compare "default-run-vs-literal" "$gen --random-seed 5 $small" \
    "$build/bench/literal-gen $small 4 500 5"
compare "1M-depth4-tiny-vs-graph" "$gen --random-seed 5 --count 1000000 $small" \
    "$build/bench/graph-gen $small 4 1000000 5"
compare "1M-depth4-100MB-vs-graph" "$gen --random-seed 5 --count 1000000 $large" \
    "$build/bench/graph-gen $large 4 1000000 5"

for depth in 0 1 2 3 4 5 6 7 8 9 10; do
    : > "$work/t"
    : > "$work/m"
    for ((i = 0; i < runs; ++i)); do
        read -r us kb < <(timed $gen --random-seed 5 --depth $depth "$large")
        echo "$us" >> "$work/t"
        echo "$kb" >> "$work/m"
    done
    t=$(median < "$work/t")
    m=$(median < "$work/m")
    printf 'first-run-100MB-depth%-2s      ms=%8.1f  peak_MiB=%6.0f  peak_per_text=%.2f\n' \
        "$depth" "$(echo "$t / 1000" | bc -l)" "$(echo "$m / 1024" | bc -l)" \
        "$(echo "$m * 1024 / 100000000" | bc -l)"
done
fi

# cold NAME FILE DEPTH COUNT: a fresh process per run for each program, in turns; the median wall
# time and peak resident memory of each, the memory per byte of the text.
cold() {
    local name=$1 file=$2 depth=$3 count=$4
    local bytes
    bytes=$(stat -c %s "$file")
    local programs=("$gen --random-seed 5 --depth $depth --count $count $file"
        "$build/bench/graph-gen $file $depth $count 5 --stats"
        "$build/bench/whole-graph-gen --stats --random-seed 5 --depth $depth --count $count $file")
    local labels=(ours graph whole)
    for ((j = 1; j < ${#programs[@]}; ++j)); do
        if ! cmp -s <(${programs[0]} 2> /dev/null) <(${programs[j]} 2> /dev/null); then
            echo "$name: ${labels[j]} wrote a different text" >&2
            exit 1
        fi
    done
    for ((j = 0; j < ${#programs[@]}; ++j)); do : > "$work/t$j"; : > "$work/m$j"; done
    for ((j = 1; j < ${#programs[@]}; ++j)); do : > "$work/build$j"; : > "$work/walk$j"; done
    for ((i = 0; i < runs; ++i)); do
        for ((j = 0; j < ${#programs[@]}; ++j)); do
            read -r us kb < <(timed ${programs[j]})
            echo "$us" >> "$work/t$j"
            echo "$kb" >> "$work/m$j"
            [ "$j" -gt 0 ] || continue
            sed -n 's/.*build_ms=\([0-9.]*\).*/\1/p' "$work/err" >> "$work/build$j"
            sed -n 's/.*walk_ms=\([0-9.]*\).*/\1/p' "$work/err" >> "$work/walk$j"
        done
    done
    local line first
    line=$(printf '%-26s' "$name")
    first=$(median < "$work/t0")
    for ((j = 0; j < ${#programs[@]}; ++j)); do
        local t m
        t=$(median < "$work/t$j")
        m=$(median < "$work/m$j")
        line+=$(printf '  %s_ms=%8.1f %s_peak=%.2f' "${labels[j]}" "$(echo "$t / 1000" | bc -l)" \
            "${labels[j]}" "$(echo "$m * 1024 / $bytes" | bc -l)")
        [ "$j" -gt 0 ] && line+=$(printf ' ours/%s=%.2f' "${labels[j]}" "$(echo "$first / $t" | bc -l)")
    done
    for ((j = 1; j < ${#programs[@]}; ++j)); do
        line+=$(printf '  %s_build_ms=%s %s_walk_ms=%s' "${labels[j]}" "$(median < "$work/build$j")" \
            "${labels[j]}" "$(median < "$work/walk$j")")
    done
    echo "$line"
}

cold_rows() {
    local size=$1 file=$2
    for count in 30000 1000000; do
        for depth in 4 6 8 10; do
            cold "cold-${count}-d${depth}-${size}" "$file" "$depth" "$count"
        done
    done
}

echo "cold rows on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
cold_rows 100MB "$large"
for depth in 2 3 4; do
    cold "cold-1000000-d${depth}-1MB" "$small" "$depth" 1000000
done
if [ "${CIARLOTTO_BENCH_VARIED:-0}" = 1 ]; then
    # The words of both texts drawn at random, twelve a line: contexts far more varied than in
    # the corpus repeated.
    varied=$work/varied100MB.txt
    cat "$small" "$corpus/divina_commedia.txt" | tr -s ' \n' '\n\n' |
        shuf -r -n 25000000 --random-source=<(openssl enc -aes-128-ctr -pass pass:5 -nosalt \
            -pbkdf2 < /dev/zero 2> /dev/null) | paste -d' ' - - - - - - - - - - - - |
        head -c 100000000 > "$varied"
    cold_rows varied100MB "$varied"
fi
if [ "${CIARLOTTO_BENCH_HUGE:-0}" = 1 ]; then
    huge=$work/huge1GB.txt
    for ((i = 0; i < 10; ++i)); do cat "$large" >> "$huge"; done
    cold_rows 1GB "$huge"
fi
