#!/usr/bin/env bash
# Prepares (setup) or removes (cleanup) a data folder that refuses every change: it holds a valid
# slot file "slot-1.qsave" and is then marked immutable (which binds even an administrator) or,
# where that mark is not available, made read-only (which binds an ordinary account). Where
# neither holds, the test that uses the folder skips. An interrupted run can leave the folder
# immutable: "chattr -i <folder>" (or running setup or cleanup again) releases it.
set -u
mode=$1
dir=$2
case $mode in
  setup)
    if [ -d "$dir" ]; then chattr -i "$dir" 2>/dev/null; chmod 755 "$dir"; fi
    rm -rf "$dir"
    mkdir -p "$dir"
    # Entries 00 00 01 41 10 saved at frame 6 with state hash 0123456789ABCDEF.
    printf '%b' \
      'QVRAPLY1\x03\x00\x00\x00\x0B\x7C\xD6\x01\x00\x00\x04\x00\x05\x00\x00\x00' \
      '\x06\x00\x00\x00\x00\x00\x00\x00\xEF\xCD\xAB\x89\x67\x45\x23\x01' \
      '\x0A\xF3\x35\x33\x3B\x25\x48\x8E' \
      '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
      '\x00\x00\x01\x41\x10' > "$dir/slot-1.qsave"
    chattr +i "$dir" 2>/dev/null || chmod 555 "$dir"
    exit 0 ;;
  cleanup)
    if [ -d "$dir" ]; then chattr -i "$dir" 2>/dev/null; chmod 755 "$dir"; fi
    rm -rf "$dir"
    exit 0 ;;
esac
exit 2
