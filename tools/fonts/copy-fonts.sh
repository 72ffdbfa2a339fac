#!/bin/sh
# Copies the eight embedded font faces and their licences into assets/fonts/.
# The faces come from the npm packages @expo-google-fonts/inter, @expo-google-fonts/noto-sans and
# @expo-google-fonts/fira-mono (static TTF builds); `npm pack` fetches them through npm's own client.
# Run from anywhere: tools/fonts/copy-fonts.sh
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
dest="$root/assets/fonts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for pkg in inter noto-sans fira-mono; do
  tgz=$(npm pack --silent "@expo-google-fonts/$pkg")
  mkdir "$pkg"
  tar xzf "$tgz" -C "$pkg"
done
mkdir -p "$dest"
# package face file -> our name (the order is the order the text engine loads them in)
cp inter/package/400Regular/Inter_400Regular.ttf               "$dest/Inter-Regular.ttf"
cp inter/package/500Medium/Inter_500Medium.ttf                 "$dest/Inter-Medium.ttf"
cp inter/package/600SemiBold/Inter_600SemiBold.ttf             "$dest/Inter-SemiBold.ttf"
cp inter/package/400Regular_Italic/Inter_400Regular_Italic.ttf "$dest/Inter-Italic.ttf"
cp inter/package/500Medium_Italic/Inter_500Medium_Italic.ttf   "$dest/Inter-MediumItalic.ttf"
cp noto-sans/package/400Regular/NotoSans_400Regular.ttf        "$dest/NotoSans-Regular.ttf"
cp noto-sans/package/500Medium/NotoSans_500Medium.ttf          "$dest/NotoSans-Medium.ttf"
cp fira-mono/package/500Medium/FiraMono_500Medium.ttf          "$dest/FiraMono-Medium.ttf"
cp inter/package/LICENSE_FONT     "$dest/OFL-Inter.txt"
cp noto-sans/package/LICENSE_FONT "$dest/OFL-NotoSans.txt"
cp fira-mono/package/LICENSE_FONT "$dest/OFL-FiraMono.txt"
ls -l "$dest"
