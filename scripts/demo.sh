#!/usr/bin/env bash
# Installs what is missing, builds the release tree and converts the bundled example
# drawing to out/bracket.pdf.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release
mkdir -p "$root/out"
"$root/build/release/src/cli/plotwright-cli" -o "$root/out" "$root/examples/bracket.dxf"
echo "written: $root/out/bracket.pdf"
