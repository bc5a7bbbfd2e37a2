#!/usr/bin/env bash
# Makes the metafile drawing fixtures with real producers and renders each with the reference
# converters, libwmf's wmf2svg and libemf2svg's emf2svg-conv, rasterised by rsvg-convert:
#   scene_inkscape.wmf/.emf   Inkscape from scene.svg (fills, strokes, ellipse, star, text, arc)
#   plot_gnuplot.emf          gnuplot's emf terminal (axes, tics, text, curves, dashed lines)
#   shapes_fig2dev.emf        fig2dev from shapes.fig (box, ellipse, arc, polyline, text)
# and <file>.ref.png, the reference rendering at the size the test draws at (the picture's
# own size in pixels). The files are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > scene.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="320" height="200" viewBox="0 0 320 200">
  <rect x="0" y="0" width="320" height="200" fill="#fff8e0"/>
  <rect x="14" y="16" width="120" height="70" fill="#3070c0" stroke="#102040" stroke-width="4"/>
  <ellipse cx="220" cy="54" rx="70" ry="36" fill="#e04020" stroke="#000000" stroke-width="3"/>
  <polygon points="70,110 84,150 126,150 92,174 104,196 70,180 36,196 48,174 14,150 56,150" fill="#40b040" stroke="#204020" stroke-width="2"/>
  <polyline points="150,120 180,180 210,120 240,180 270,120 300,180" fill="none" stroke="#8020a0" stroke-width="6"/>
  <path d="M 160 110 A 50 30 0 0 1 300 110" fill="none" stroke="#000000" stroke-width="3"/>
  <text x="150" y="102" font-family="DejaVu Sans" font-size="22" fill="#202020">Zelvora</text>
</svg>
SVG
inkscape scene.svg --export-type=wmf --export-filename=scene_inkscape.wmf >/dev/null 2>&1
inkscape scene.svg --export-type=emf --export-filename=scene_inkscape.emf >/dev/null 2>&1

gnuplot <<'GP'
set terminal emf color size 400,300 font "DejaVu Sans,10"
set output "plot_gnuplot.emf"
set title "sin and cos"
set grid
plot [-pi:pi] sin(x) with lines lw 2, cos(x) with linespoints dt 2
GP

cat > shapes.fig <<'FIG'
#FIG 3.2
Landscape
Center
Inches
Letter
100.00
Single
-2
1200 2
2 2 0 3 0 2 50 -1 20 0.000 0 0 -1 0 0 5
	 600 600 3000 600 3000 2100 600 2100 600 600
1 1 0 2 4 1 40 -1 20 0.000 1 0.0000 4800 1500 1200 700 4800 1500 6000 1500
2 1 0 4 12 7 30 -1 -1 0.000 0 0 -1 0 0 4
	 600 3000 1800 2400 3000 3600 4200 2700
5 1 0 3 0 7 30 -1 -1 0.000 0 0 0 0 4800.000 3600.000 3900 3600 4800 2700 5700 3600
4 0 0 20 -1 16 24 0.0000 4 300 1800 1200 4200 Zelvora\001
FIG
fig2dev -L emf shapes.fig shapes_fig2dev.emf

# Reference renderings at each picture's size in pixels (96 per inch).
for f in scene_inkscape.wmf scene_inkscape.emf plot_gnuplot.emf shapes_fig2dev.emf; do
  case "$f" in
    *.wmf) wmf2svg -o "$tmp/$f.svg" "$f" ;;
    *.emf) emf2svg-conv -i "$f" -o "$tmp/$f.svg" ;;
  esac
  size=$(python3 - "$f" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
if struct.unpack_from("<I", d, 0)[0] == 1:
    l, t, r, b = struct.unpack_from("<4i", d, 24)
    print(round((r - l) * 96 / 2540), round((b - t) * 96 / 2540))
else:
    l, t, r, b, inch = struct.unpack_from("<4hH", d, 6)
    inch = inch or 96
    print(round(int((r - l) * 2540 / inch) * 96 / 2540), round(int((b - t) * 2540 / inch) * 96 / 2540))
PY
)
  read -r w h <<<"$size"
  rsvg-convert -w "$w" -h "$h" -b white "$tmp/$f.svg" -o "$f.ref.png"
done
