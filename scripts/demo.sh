#!/usr/bin/env bash
# The demo: builds everything, makes a test signal and runs it through the
# adapter with ambrelink-host the way a DirectX host would: once through our
# own gain plug-in and once through a real Debian VST 2 plug-in. Writes the
# processed files and a spectrogram of each file into build/demo.
#
# Options: --plugin PATH to use another Debian plug-in for the second run.
set -euo pipefail
cd "$(dirname "$0")/.."

# A stereo reverb from dpf-plugins-vst: its tail shows plainly in the pictures.
debian_plugin=/usr/lib/vst/MVerb-vst.so
if [ "${1:-}" = "--plugin" ] && [ -n "${2:-}" ]; then
    debian_plugin=$2
fi

scripts/install-deps.sh
scripts/build.sh

build=build/native-release
host=$build/tools/ambrelink-host
demo=build/demo
mkdir -p "$demo"
rm -f "$demo"/*.wav "$demo"/*.png

echo
echo "== Test signal: 4 s, stereo, 44.1 kHz: a sweep from 50 Hz to 16 kHz over pink noise"
sox -n -r 44100 -c 2 -b 32 -e floating-point "$demo/sweep.tmp.wav" synth 4 sine 50/16000
sox -n -r 44100 -c 2 -b 32 -e floating-point "$demo/noise.tmp.wav" synth 4 pinknoise
sox -m -v 0.6 "$demo/sweep.tmp.wav" -v 0.15 "$demo/noise.tmp.wav" "$demo/input-float.wav"
sox "$demo/input-float.wav" -b 16 -e signed-integer "$demo/input-16bit.wav" dither
rm -f "$demo"/*.tmp.wav

echo
echo "== Our gain plug-in, 32-bit float, asking for gain 0.25 (-15 dB)"
echo "   (the filter takes parameters once its media-parameter interface is built;"
echo "   until then the host says so and the plug-in runs at its Unity program)"
"$host" process --plugin "$build/plugins/gain.so" --param 0=0.25 \
    "$demo/input-float.wav" "$demo/gain-float.wav"

echo
echo "== Our gain plug-in, 16-bit PCM, buffers of 1024 frames, asking for gain 0.25"
"$host" process --plugin "$build/plugins/gain.so" --block 1024 --param 0=0.25 \
    "$demo/input-16bit.wav" "$demo/gain-16bit.wav"

echo
echo "== $(basename "$debian_plugin"), 32-bit float"
"$host" process --plugin "$debian_plugin" "$demo/input-float.wav" "$demo/debian-float.wav"

echo
echo "== $(basename "$debian_plugin"), 16-bit PCM"
"$host" process --plugin "$debian_plugin" "$demo/input-16bit.wav" "$demo/debian-16bit.wav"

echo
echo "== Spectrograms"
for file in input-float gain-float debian-float input-16bit gain-16bit debian-16bit; do
    sox -V1 "$demo/$file.wav" -n spectrogram -t "$file.wav" -o "$demo/$file.png"
done

echo
echo "The demo's files are in $(cd "$demo" && pwd):"
ls -l "$demo"
