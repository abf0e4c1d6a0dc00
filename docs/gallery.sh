#!/bin/sh
# Remakes the pictures of the four ramps in docs/ from grayramp's own
# output: bash docs/gallery.sh [GRAYRAMP]. Needs ImageMagick's convert.
set -eu
cd "$(dirname "$0")"
grayramp=${1:-../build/release/grayramp}
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
for ramp in lr tb rectangle ellipse; do
  "$grayramp" -$ramp 256 160 | "$convert" pgm:- -strip "$ramp.png"
  echo "docs/$ramp.png"
done
