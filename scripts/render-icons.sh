#!/usr/bin/env bash
# Renders the program's SVG icon into the PNG sizes the window uses (data/icons/, the sizes listed
# in data/icons/sizes). The window takes PNGs, which Qt reads without loading its SVG modules at
# start-up.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshot  # brings ImageMagick
for size in $(cat data/icons/sizes); do
    convert -background none -density $((size * 3 / 2)) data/org.kesh.Kesh.svg -resize "${size}x${size}" \
        -depth 8 -strip "data/icons/kesh-$size.png"
done
