#!/usr/bin/env bash
# Frames per second of a cartridge natively and on the interpreter, and their ratio, with no
# pictures rendered (rendering costs both the same).
#   tools/headless/speed_ratio.sh <build dir> [image] [frames]
# The build dir is a tree that built quivra-headless (needs the translation) and
# quivra-headless-interp; the image defaults to that tree's demo cartridge. Any image is loaded
# (--unvalidated: no size or CRC check), such as a random image the tree was built from; the
# native run ends at its first dispatch miss, so the image is the one the tree translated.
set -euo pipefail
build=${1:?usage: speed_ratio.sh <build dir> [image] [frames]}
image=${2:-$build/democart/democart.sms}
frames=${3:-3000}
run() { "$@" --frames "$frames" --no-video --unvalidated "$image" | sed -n 's/^mode \([a-z]*\) seconds \([0-9.]*\) fps \([0-9.]*\)$/\1 \3/p'; }
native=$(run "$build/tools/quivra-headless")
interp=$(run "$build/tools/quivra-headless-interp")
echo "$native fps"
echo "$interp fps"
awk -v n="${native#* }" -v i="${interp#* }" 'BEGIN { printf "native / interpreter = %.2f\n", n / i }'
