#!/usr/bin/env bash
# Renders the PNG icons from the SVG. Run it by hand after changing the SVG and commit the PNGs;
# the build does not need rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for n in 16 32 48 64 128 256; do
  mkdir -p "${n}x${n}"
  rsvg-convert -w "$n" -h "$n" -o "${n}x${n}/io.github.plova.Plova.png" io.github.plova.Plova.svg
done
