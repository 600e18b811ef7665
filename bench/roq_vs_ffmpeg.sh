#!/usr/bin/env bash
# roq against ffmpeg's own RoQ encoder (its default settings) on the same
# frames, in one run. 90 frames each:
# - synthetic, 320x240, with a 3 s stereo tone: mandelbrot zooms, testsrc2 moves;
# - photographs from Debian's mate-backgrounds (scripts/install-deps.sh --bench),
#   640x480 and 320x240, video only: a pan over grass, a zoom into a flower,
#   a crossfade between two photographs.
# For each clip: file bytes and luma PSNR (full-range YUV 4:4:4 as both decode)
# at roq's default quality, and the difference in PSNR over all planes; the highest --quality whose file is at most half of
# ffmpeg's, and its PSNR; encode time on one thread, roq and ffmpeg taken in
# turn REPEATS times (medians); and roq's speed-up on every core.
#   bench/roq_vs_ffmpeg.sh [build dir]     REPEATS=3  CLIPS="pan640 fade320 ..."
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

clips=${CLIPS:-"mandelbrot320 testsrc2320 pan640 zoom640 fade640 pan320 zoom320 fade320"}
if [ ! -d "$photos" ]; then
  echo "no $photos (scripts/install-deps.sh --bench): synthetic clips only" >&2
  clips=$(tr ' ' '\n' <<<"$clips" | grep -E '^(mandelbrot|testsrc2)' | tr '\n' ' ')
fi
for c in $clips; do [ -d "$work/$c" ] || make_clip "$c"; done

python3 - "$work" "$roq" "${REPEATS:-3}" $clips <<'PY'
import os, re, statistics, subprocess, sys, time

work, roq, repeats, clips = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]

def run(cmd, cwd):
    t = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    return time.perf_counter() - t

def ours(d, threads=0, quality=None, out="ours.roq"):
    if out != "ours.roq":
        with open(f"{d}/RoQ.param") as f:
            text = f.read().replace("FILENAME  ours.roq", f"FILENAME  {out}")
        with open(f"{d}/q.param", "w") as f:
            f.write(text)
    args = [roq, "--threads", str(threads)] + (["--quality", str(quality)] if quality else [])
    return run(args + ["RoQ.param" if out == "ours.roq" else "q.param"], d)

def theirs(d):
    sound = ["-i", "sound.wav", "-c:a", "roq_dpcm", "-ar", "22050"] if os.path.exists(f"{d}/sound.wav") else []
    return run(["ffmpeg", "-y", "-nostdin", "-threads", "1", "-framerate", "30", "-i", "frames/f%03d.tga"]
               + sound + ["-c:v", "roqvideo", "-pix_fmt", "yuvj444p", "theirs.roq"], d)

def psnr(d, name):
    r = subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-i", name, "-framerate", "30", "-i",
                        "frames/f%03d.tga", "-lavfi",
                        "[1]format=yuvj444p[ref];[0]format=yuvj444p[dec];[dec][ref]psnr", "-f", "null", "-"],
                       cwd=d, capture_output=True, text=True)
    y, a = re.findall(r"PSNR y:([0-9.]+) .* average:([0-9.]+)", r.stderr)[-1]
    return float(y), float(a)

size = lambda d, name: os.path.getsize(f"{d}/{name}")
rows = []
for c in clips:
    d = f"{work}/{c}"
    t1, tf, tn = [], [], []
    for _ in range(repeats):  # in turn, so that both meet the same load
        t1.append(ours(d, threads=1))
        tf.append(theirs(d))
        tn.append(ours(d))
    ob, fb = size(d, "ours.roq"), size(d, "theirs.roq")
    (oy, oa), (fy, fa) = psnr(d, "ours.roq"), psnr(d, "theirs.roq")
    # The highest quality whose file is at most half of ffmpeg's.
    lo, hi, best = 1, 100, None
    while lo <= hi:
        q = (lo + hi) // 2
        ours(d, quality=q, out="half.roq")
        if size(d, "half.roq") <= fb / 2:
            best, lo = (q, size(d, "half.roq"), psnr(d, "half.roq")[0]), q + 1
        else:
            hi = q - 1
    m1, mf, mn = statistics.median(t1), statistics.median(tf), statistics.median(tn)
    rows.append((c, ob, fb, oy, fy, oa - fa, best, m1, mf, mn))

print(f"{'clip':<14} {'bytes roq/ffmpeg':>23} {'PSNR Y roq/ffmpeg':>18} {'all':>6} {'half bytes: q, PSNR Y':>22} "
      f"{'1 thread roq/ffmpeg s':>22} {'speed':>6} {'all cores':>10}")
for c, ob, fb, oy, fy, da, best, m1, mf, mn in rows:
    half = f"q{best[0]} {best[2]:.2f} ({best[2] - fy:+.2f})" if best else "none"
    print(f"{c:<14} {ob:>8} {fb:>8} {ob / fb:5.3f} {oy:8.2f} {fy:6.2f} {oy - fy:+5.2f} {da:+6.2f} {half:>22} "
          f"{m1:9.2f} {mf:7.2f}  {mf / m1:5.1f}x {m1 / mn:7.1f}x ({os.cpu_count()})")
PY
