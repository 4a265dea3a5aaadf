#!/bin/sh
# Draws Orbelin's icon set: a planet, its orbit and a spacecraft on a night-blue tile.
# The orbit is drawn twice: whole behind the planet, then its near half in front.
# Usage: app/icons/make.sh [output folder]; needs ImageMagick and python3.
set -eu
out=${1:-.}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 1024x1024 xc:none \
  \( -size 1024x1024 radial-gradient:'#24346e-#0a0f24' \) -compose over -composite \
  \( -size 1024x1024 xc:none -fill white -draw "roundrectangle 48,48 975,975 200,200" \) -compose DstIn -composite \
  \( -size 1024x1024 xc:none -fill none -stroke '#8fbaff' -strokewidth 34 -draw "ellipse 512,512 360,170 0,360" -distort SRT -28 \) -compose over -composite \
  \( -size 1024x1024 xc:none -fill '#2f9be0' -draw "circle 512,512 512,372" \) -compose over -composite \
  \( -size 1024x1024 xc:none -fill '#7fd6ff' -draw "circle 470,470 470,420" -blur 0x30 \) -compose over -composite \
  \( -size 1024x1024 xc:none -fill none -stroke '#8fbaff' -strokewidth 34 -draw "ellipse 512,512 360,170 0,360" \
     \( -size 1024x1024 xc:none -fill white -draw "rectangle 0,512 1023,1023" \) -compose DstIn -composite \
     -distort SRT -28 \) -compose over -composite \
  \( -size 1024x1024 xc:none -fill '#ffc04d' -draw "circle 798,310 798,258" \( +clone -blur 0x22 \) -compose screen -composite \) -compose over -composite \
  "$tmp/master.png"
for size in 32 128 256; do
  convert "$tmp/master.png" -filter Lanczos -resize ${size}x${size} -depth 8 -strip -define png:exclude-chunks=date,time "$tmp/$size.png"
done
cp "$tmp/32.png" "$out/32x32.png"
cp "$tmp/128.png" "$out/128x128.png"
cp "$tmp/256.png" "$out/128x128@2x.png"
convert "$tmp/master.png" -depth 8 -strip -define icon:auto-resize=256,128,64,48,32,16 "$out/icon.ico"
python3 "$(dirname "$0")/make-icns.py" "$out/icon.icns" "$tmp/32.png" "$tmp/128.png" "$tmp/256.png"
