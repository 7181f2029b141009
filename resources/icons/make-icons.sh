#!/usr/bin/env bash
# Draws the program icon at 16, 32 and 48 pixels: a blue tile holding three
# word blocks of falling length, the first one split by a hyphen, as a list
# sorted into words. Run once; the PNGs are committed. corvantis.svg is the
# same picture on the same 48-unit grid, the one to change with this
# script: installed as the scalable icon, and rendered by the build into
# the sizes from 64 px up (dist/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 32 48; do
  s=$size
  # Geometry in a 48-unit grid, scaled to the size.
  scale() { awk -v v="$1" -v s="$s" 'BEGIN { printf "%d", v * s / 48 + 0.5 }'; }
  r=$(scale 8); e=$((s - 1))
  bx=$(scale 9); bh=$(scale 7); [ "$bh" -lt 2 ] && bh=2
  y1=$(scale 11); y2=$(scale 21); y3=$(scale 31)
  x1a=$(scale 21); x1b=$(scale 25); x1e=$(scale 39)
  x2e=$(scale 33); x3e=$(scale 26)
  convert -size "${s}x${s}" xc:none \
    -fill '#1d5e91' -draw "roundrectangle 0,0 $e,$e $r,$r" \
    -fill '#f4c542' -draw "rectangle $bx,$y1 $((x1a - 1)),$((y1 + bh - 1))" \
    -fill '#f4c542' -draw "rectangle $x1b,$y1 $((x1e - 1)),$((y1 + bh - 1))" \
    -fill white -draw "rectangle $bx,$y2 $((x2e - 1)),$((y2 + bh - 1))" \
    -fill white -draw "rectangle $bx,$y3 $((x3e - 1)),$((y3 + bh - 1))" \
    -strip "corvantis-$s.png"
done
