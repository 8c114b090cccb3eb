#!/usr/bin/env bash
# The demo: builds everything and runs the adapter on built-in defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
exec build/native-release/tools/ambrelink-demo "$@"
