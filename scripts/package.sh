#!/usr/bin/env bash
# Makes the Windows setup program, build/release/Ambrelink-VERSION-setup.exe:
# both Windows builds (the 32-bit and 64-bit adapters and their tools), the
# user's guide rendered as HTML with its screenshots, and the NSIS script
# packaging/ambrelink.nsi. The version is the CMake project's.
#
#   scripts/package.sh                  build what is needed, then package
#   scripts/package.sh --no-build       package what build/windows* hold
#   scripts/package.sh --as-version V --output FILE
#                                       a setup that calls itself version V
#                                       (the upgrade test installs one as an
#                                       older version)
#   scripts/package.sh --targets        the targets it builds in each
#                                       Windows build, one line per build
set -euo pipefail
cd "$(dirname "$0")/.."

# What the setup program takes from each build (packaging/ambrelink.nsi):
# the adapter, its tools, and the bridge program of the build's width.
targets_windows="ambrelink ambrelink-catalog ambrelink-config ambrelink-host ambrelink-bridge32"
targets_windows64="ambrelink ambrelink-catalog ambrelink-config ambrelink-host ambrelink-bridge64"

build=yes
as_version=""
output=""
while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) build=no ;;
        --targets) printf 'windows: %s\nwindows64: %s\n' "$targets_windows" "$targets_windows64"; exit 0 ;;
        --as-version) as_version="$2"; shift ;;
        --output) output="$2"; shift ;;
        -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "package.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

if [ "$build" = yes ]; then
    scripts/install-deps.sh
    jobs=$(nproc)
    for width in i686:windows x86_64:windows64; do
        toolchain=${width%%:*}
        folder=build/${width##*:}
        targets=targets_${width##*:}
        cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$toolchain.cmake" >/dev/null
        cmake --build "$folder" -j "$jobs" --target ${!targets}
    done
fi

version=$(cat build/windows64/version.txt)
if [ "$version" != "$(cat build/windows/version.txt)" ]; then
    echo "package.sh: build/windows and build/windows64 are of different versions; build both again" >&2
    exit 1
fi
[ -n "$as_version" ] && version=$as_version
# Four numbers for the setup's own version resource: 3.0 gives 3.0.0.0.
IFS=. read -r -a parts <<< "$version"
while [ ${#parts[@]} -lt 4 ]; do parts+=(0); done
version4=$(IFS=.; echo "${parts[*]:0:4}")

mkdir -p build/release
[ -z "$output" ] && output="build/release/Ambrelink-$version-setup.exe"
# Debian's own Python, which has python3-markdown.
/usr/bin/python3 scripts/render-guide.py docs/guide.md build/release/guide

makensis -V2 -NOCD \
    "-DVERSION=$version" "-DVERSION4=$version4" \
    "-DBUILD32=build/windows" "-DBUILD64=build/windows64" \
    "-DGUIDE=build/release/guide" "-DICON=tools/ambrelink-config/resources/ambrelink.ico" \
    "-DOUTFILE=$output" packaging/ambrelink.nsi
echo "$output: $(stat -c %s "$output") bytes"
