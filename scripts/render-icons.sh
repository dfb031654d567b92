#!/usr/bin/env bash
# Renders the program's SVG icon into the PNG sizes the window uses (data/icons/, the sizes listed
# in data/icons/sizes), and the Windows executables' icon of them all. The window takes PNGs,
# which Qt reads without loading its SVG modules at start-up.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshot  # brings ImageMagick
for size in $(cat data/icons/sizes); do
    convert -background none -density $((size * 3 / 2)) data/org.kesh.Kesh.svg -resize "${size}x${size}" \
        -depth 8 -strip "data/icons/kesh-$size.png"
done
# The Windows executable's icon: every size in one .ico (packaging/kesh.rc).
convert $(for size in $(cat data/icons/sizes); do echo "data/icons/kesh-$size.png"; done) \
    data/icons/kesh.ico
