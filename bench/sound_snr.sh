#!/usr/bin/env bash
# The sound from end to end: a voice-like 44.1 kHz stereo WAV through roq and
# back out of ffmpeg's RoQ decoder, compared with the ideal 22,050 Hz signal
# (its spectrum cut at 11,025 Hz). Prints the signal-to-noise ratio of each
# channel.
#   bench/sound_snr.sh BUILD_DIR     (configured with -DFW_BENCH=ON)
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bin/resample_bench" --voice voice.wav ideal.f64
mkdir frames
# 16x16 grey, 24 bits; 357 frames cover the 11.9 s of sound.
{ printf '\0\0\2\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x18\x20'; head -c 768 /dev/zero | tr '\0' '\200'; } >frames/f.tga
{
  printf '// sound bench\nINPUT_DIR frames\nFILENAME  voice.roq\nSOUND     voice.wav\nINPUT\n'
  for _ in $(seq 357); do printf 'f.tga\n'; done
  printf 'END_INPUT'
} >voice.param
env -u DISPLAY "$build/bin/roq" voice.param 2>/dev/null
ffmpeg -v error -i voice.roq -f s16le -acodec pcm_s16le -ar 22050 -ac 2 decoded.s16 2>/dev/null || true
"$build/bin/resample_bench" --compare ideal.f64 decoded.s16 | sed 's/^decoded.s16/decoded RoQ sound,/'
