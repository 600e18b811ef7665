#!/usr/bin/env bash
# Reading a parameter file of 100,000 frames, side by side with `wc -w` on the
# same file, in one run.   bench/param_file.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFW_BENCH=ON -DFW_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target param_file_bench >/dev/null
file=$(mktemp --suffix=.param)
trap 'rm -f "$file"' EXIT
"$build/bin/param_file_bench" "$file" 100000 | tee "$file.out"
wc_best=$(python3 - "$file" <<'PY'
import subprocess, sys, time
best = 1e9
for _ in range(10):
    t = time.perf_counter()
    subprocess.run(["wc", "-w", sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
    best = min(best, time.perf_counter() - t)
print(f"{best:.4f}")
PY
)
ours=$(sed -n 's/^read words: \([0-9.]*\) s$/\1/p' "$file.out")
echo "wc -w (whole process): ${wc_best} s"
python3 -c "print(f'reading / wc -w: {float(\"$ours\") / float(\"$wc_best\"):.2f}x')"
rm -f "$file.out"
