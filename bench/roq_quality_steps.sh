#!/usr/bin/env bash
# Walks roq's --quality steps on each clip (see bench/roq_clips.sh): file bytes
# and luma PSNR at every step, then every pair of steps where the higher
# quality gives a bigger and a worse file than the lower one.
#   bench/roq_quality_steps.sh [build dir]   STEPS="10 20 ... 100"  CLIPS="testsrc21024 ..."  THREADS=4
#   EVERY=5: every fifth quality from 10 to 100 instead of STEPS.
# The output is the same for any thread count, so a few threads leave the rest
# of the machine free.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-bench}
jobs=$(($(nproc) < 6 ? $(nproc) : 6))
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFW_BENCH=ON -DFW_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target roq >/dev/null
roq=$root/$build/bin/roq
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/roq_clips.sh

clips=${CLIPS:-"testsrc21024 testsrc2320 mandelbrot320 pan640 zoom640 fade640 pan320 zoom320 fade320"}
[ -d "$photos" ] || clips=$(tr ' ' '\n' <<<"$clips" | grep -E '^(mandelbrot|testsrc2)' | tr '\n' ' ')
steps=${STEPS:-"10 20 30 40 50 60 65 70 80 90 100"}
[ -n "${EVERY:-}" ] && steps=$(seq -s ' ' 10 "$EVERY" 100)
threads=${THREADS:-4}
for c in $clips; do
  make_clip "$c"
  for q in $steps; do
    (cd "$work/$c" && env -u DISPLAY "$roq" --threads "$threads" --quality "$q" RoQ.param >/dev/null 2>&1)
    y=$(ffmpeg -hide_banner -nostdin -i "$work/$c/ours.roq" -framerate 30 -i "$work/$c/frames/f%03d.tga" \
      -lavfi "[1]format=yuvj444p[ref];[0]format=yuvj444p[dec];[dec][ref]psnr" -f null - 2>&1 |
      sed -n 's/.*PSNR y:\([0-9.]*\) .*/\1/p' | tail -1)
    echo "$c $q $(stat -c %s "$work/$c/ours.roq") $y"
  done
done >"$work/steps"

python3 - "$work/steps" <<'PY'
import sys
from collections import defaultdict
walk = defaultdict(list)
for line in open(sys.argv[1]):
    c, q, b, y = line.split()
    walk[c].append((int(q), int(b), float(y)))
bad, worst = 0, 0.0
for c, rows in walk.items():
    print(c + ": " + "  ".join(f"q{q} {b} {y:.2f}" for q, b, y in rows))
    for i, (qa, ba, ya) in enumerate(rows):
        for qb, bb, yb in rows[i + 1:]:
            if bb > ba and yb < ya:
                bad += 1
                worst = max(worst, ya - yb)
                print(f"  q{qb} is bigger ({bb / ba:.3f}x) and worse ({yb - ya:+.3f} dB) than q{qa}")
print(f"{bad} steps bigger and worse than a lower one" + (f", by {worst:.3f} dB at most" if bad else ""))
PY
