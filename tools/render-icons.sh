#!/usr/bin/env bash
# Renders the product icons from the SVG sources in assets/logo/. The PNG and ICO outputs are committed, so
# this runs only when the artwork changes. Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
logo="$repo/assets/logo"
icon_svg="$logo/mavoli-icon.svg"
hicolor="$repo/packaging/icons/hicolor"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

render() {  # size output
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$icon_svg" --output "$scratch/raw.png"
  # Drop ancillary chunks (dates and the like) so a re-render of unchanged art gives identical files.
  convert "$scratch/raw.png" -strip -define png:exclude-chunks=date,time "PNG32:$2"
}

for size in 32 64 128 256 512; do
  render "$size" "$logo/mavoli-$size.png"
  mkdir -p "$hicolor/${size}x${size}/apps"
  cp "$logo/mavoli-$size.png" "$hicolor/${size}x${size}/apps/mavoli.png"
done
mkdir -p "$hicolor/scalable/apps"
cp "$icon_svg" "$hicolor/scalable/apps/mavoli.svg"

# The page icons: the same tile, as SVG for browsers that take it and as a multi-size ICO for the rest.
cp "$icon_svg" "$repo/assets/favicon.svg"
for size in 16 32 48; do render "$size" "$scratch/favicon-$size.png"; done
convert "$scratch/favicon-16.png" "$scratch/favicon-32.png" "$scratch/favicon-48.png" "$repo/assets/favicon.ico"

echo "icons rendered into $logo, $repo/assets and $hicolor"
