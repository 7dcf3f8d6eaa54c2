#!/usr/bin/env bash
# The line paths make no system call per line beyond their writes: rqxcat copies an RGB
# image 4096 pixels wide (a TIFF strip is one row) of 64 and of 512 rows through TIFF
# (LZW, PackBits, none) and CALV, reading and writing, under strace; every system call
# other than write must come about as often for both heights (a few calls of slack for
# the larger blocks of the taller image, far below one a line). A TIFF file written
# goes out in large pieces: at most twelve write calls a megabyte (and a few for the
# header and directory), far below one a strip (85 a megabyte here). The images read are
# TIFF or CALV files, read by the library, never PNM, which rqxcat reads itself. Skipped
# when strace is missing or cannot trace here.
set -u
rqxcat=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! command -v strace >/dev/null 2>&1; then
  echo "skipped: strace is missing"
  exit 0
fi
if ! strace -f -qq -o /dev/null true 2>/dev/null; then
  echo "skipped: strace cannot trace here"
  exit 0
fi

width=4096
slack=32
failures=0

# System calls other than write made by "$@" (strace's summary, one count).
# The leak checker of a sanitized build cannot run under a tracer, so it is left out.
other_calls() {
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -c -o "$work/summary" "$@" \
    >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
  # Columns: % time, seconds, usecs/call, calls, [errors], syscall.
  awk '$1 ~ /^[0-9.]+$/ && $NF != "write" && $NF != "total" { n += $4 } END { print n + 0 }' "$work/summary"
}

for rows in 64 512; do
  {
    printf 'P6\n%d %d\n255\n' "$width" "$rows"
    head -c $((width * rows * 3)) /dev/urandom
  } >"$work/in$rows.ppm"
  "$rqxcat" -s 1 -c uncompressed "$work/in$rows.ppm" "$work/in$rows.tif" || { echo "FAILED: making the input"; exit 1; }
done

# Write calls made by "$@".
write_calls() {
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -c -e trace=write -o "$work/summary" "$@" \
    >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
  awk '$NF == "write" { n += $4 } END { print n + 0 }' "$work/summary"
}

# Each case: a name, then rqxcat's arguments with IN standing for the input's height.
cases=(
  "tiff lzw write|-s 1 -c compressed in@.tif out@.tif"
  "tiff packbits write|-s 1 -t 27 in@.tif packbits@.tif"
  "tiff none write|-s 1 -c uncompressed in@.tif none@.tif"
  "calv write|-s 0 in@.tif out@.rqx"
  "calv byte runs write|-s 0 -t 27 in@.tif runs@.rqx"
  "tiff packbits read|packbits@.tif back@.ppm"
  "tiff lzw read|out@.tif back@.ppm"
  "calv read|out@.rqx back@.ppm"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  counts=()
  for rows in 64 512; do
    words=()
    for word in ${args//@/$rows}; do
      case $word in *.ppm | *.tif | *.rqx) word=$work/$word ;; esac
      words+=("$word")
    done
    counts+=("$(other_calls "$rqxcat" "${words[@]}")") || { failures=$((failures + 1)); continue 2; }
  done
  if [ $((counts[1] - counts[0])) -le $slack ]; then
    echo "ok: $name (${counts[0]} and ${counts[1]} calls besides writes)"
  else
    echo "FAILED: $name makes system calls per line (${counts[0]} for 64 rows, ${counts[1]} for 512)"
    failures=$((failures + 1))
  fi
done
# TIFF files written: write calls against the megabytes of the file (rounded up).
for entry in "tiff lzw write|-s 1 -c compressed in512.tif out512.tif" \
  "tiff packbits write|-s 1 -t 27 in512.tif packbits512.tif" \
  "tiff none write|-s 1 -c uncompressed in512.tif none512.tif"; do
  name=${entry%%|*}
  words=()
  for word in ${entry#*|}; do
    case $word in *.tif) word=$work/$word ;; esac
    words+=("$word")
  done
  calls=$(write_calls "$rqxcat" "${words[@]}") || { failures=$((failures + 1)); continue; }
  megabytes=$((($(stat -c %s "${words[-1]}") + 1048575) / 1048576))
  if [ "$calls" -le $((12 * megabytes + 8)) ]; then
    echo "ok: $name ($calls write calls for $megabytes MB)"
  else
    echo "FAILED: $name makes $calls write calls for $megabytes MB"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
