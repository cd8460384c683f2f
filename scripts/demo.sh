#!/usr/bin/env bash
# Demonstration: builds the optimised host and plugin, runs the host on a scene with the
# plugin's source and writes its frames to out/demo/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
out="$top/out/demo"
rm -rf "$out" && mkdir -p "$out/frames"
(cd build/release/run && ./kudovane-host --frames 10 --out "$out/frames" --scene "$out/scene.json" --log "$out/host.log")
echo "demo: frames in $out/frames, scene in $out/scene.json, log in $out/host.log"
