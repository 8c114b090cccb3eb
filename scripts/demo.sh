#!/usr/bin/env bash
# The demo: builds everything, makes a test signal and runs it through the
# adapter with ambrelink-host the way a DirectX host would: once through our
# own gain plug-in and once through a real Debian VST 2 plug-in. Then it
# writes a short tune as a MIDI file and plays it through two instruments the
# way a soft-synth host does: our own sine synth and ZynAddSubFX. Writes the
# files and a spectrogram of each into build/demo.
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
rm -f "$demo"/*.wav "$demo"/*.png "$demo"/*.mid

# Writes the bytes given as hexadecimal pairs.
bytes() { for byte in "$@"; do printf "\\x$byte"; done; }

# A standard MIDI file, format 0, 480 ticks per quarter note: a rising C
# major line at 120 beats per minute, a chord, then the line again at 90
# beats per minute after a tempo change, closing on a long low C.
write_tune() {
    local track
    track=$(mktemp)
    {
        bytes 00 FF 51 03 07 A1 20              # tempo: 500000 us per quarter (120 bpm)
        bytes 00 C0 00                          # program 0
        local delta=00 key
        for key in 3C 3E 40 41 43 45 47 48; do  # C4 to C5, eighth notes
            bytes $delta 90 $key 64  81 70 80 $key 00
            delta=00
        done
        bytes 00 90 3C 50  00 90 40 50  00 90 43 50   # C major chord, a half note
        bytes 87 40 80 3C 00  00 80 40 00  00 80 43 00
        bytes 00 FF 51 03 0A 2C 2A              # tempo: 666666 us per quarter (90 bpm)
        for key in 48 47 45 43 41 40 3E 3C; do  # and down again
            bytes 00 90 $key 64  81 70 80 $key 00
        done
        bytes 00 E0 00 40                       # the wheel at its centre
        bytes 00 90 30 70  8F 00 80 30 00       # a long C3
        bytes 00 FF 2F 00                       # end of track
    } > "$track"
    local length
    length=$(stat -c %s "$track")
    {
        printf 'MThd'; bytes 00 00 00 06 00 00 00 01 01 E0
        printf 'MTrk'
        bytes $(printf '%02X ' $((length >> 24 & 255)) $((length >> 16 & 255)) $((length >> 8 & 255)) $((length & 255)))
        cat "$track"
    } > "$1"
    rm -f "$track"
}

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
echo "== A short tune, written by this script as a MIDI file"
write_tune "$demo/tune.mid"

echo
echo "== The tune through our sine synth (32-bit float)"
"$host" render --plugin "$build/plugins/sine.so" --tail 1 "$demo/tune.mid" "$demo/tune-sine.wav"

echo
echo "== The tune through ZynAddSubFX (16-bit PCM)"
"$host" render --plugin /usr/lib/vst/ZynAddSubFX.so --pcm16 "$demo/tune.mid" "$demo/tune-zynaddsubfx.wav"

echo
echo "== Spectrograms"
for file in input-float gain-float debian-float input-16bit gain-16bit debian-16bit tune-sine tune-zynaddsubfx; do
    sox -V1 "$demo/$file.wav" -n spectrogram -t "$file.wav" -o "$demo/$file.png"
done

echo
echo "The demo's files are in $(cd "$demo" && pwd):"
ls -l "$demo"
