#!/usr/bin/env bash
# Draws the README's plots from the examples with the program itself, and
# renders each to PNG (rsvg-convert, Debian package librsvg2-bin); writes
# the report of the three seat axes and takes a screenshot of its first
# page in headless Chromium (Debian package chromium).
# Run from anywhere after ./tarnwick.sh build: docs/make_plots.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tarnwick="${TARNWICK:-$root/build/tarnwick}"  # TARNWICK: another build of it
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/*.txt "$root"/examples/*.csv "$work"
cd "$work"
"$tarnwick" weigh -q -u g-rms -w wk --bands --plot -d out seat_third_octave.txt
"$tarnwick" weigh -q -u ms2-peak -w wd --plot -d out fft_resonance.txt
"$tarnwick" assess -u ms2-rms --x seat_x.csv --y seat_y.csv --z seat_z.csv --duration 6h --plot out/assess_seat.svg >/dev/null
"$tarnwick" curves --curves exact -d out/listings --plot out/curves.svg
"$tarnwick" signal -q -u ms2 -w wk --plot -d out seat_recording.csv 2>/dev/null
for plot in seat_third_octave.wk fft_resonance.wd assess_seat curves seat_recording.wk; do
  cp "out/$plot.svg" "$root/docs/$plot.svg"
  rsvg-convert -w 1200 -h 800 "out/$plot.svg" -o "$root/docs/$plot.png"
done
"$tarnwick" assess -u ms2-rms --x seat_x.csv --y seat_y.csv --z seat_z.csv --duration 6h \
  --title "Bus 12, driver's seat, ring road" --meta "site=Ring road depot" \
  --meta "operator=A. Engineer" --meta "instrument=Triaxial seat pad SP-3, serial 40417" \
  --report out/report_seat.html >/dev/null
# --no-sandbox: Chromium refuses to run as root without it.
timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
  --user-data-dir="$work/chromium" --window-size=1000,1500 \
  --screenshot="$root/docs/report_seat.png" "file://$work/out/report_seat.html" >/dev/null 2>&1
