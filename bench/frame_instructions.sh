#!/usr/bin/env bash
# Instructions a frame of draw_frame, counted by callgrind (they do not depend on
# the machine, unlike the times): the inclusive count over every call, divided by
# the calls. Usage: bench/frame_instructions.sh [BUILD] [ROW]   (ROW a frame_bench
# row drawing through draw_frame: BM_frame_torus, the default, or BM_frame_tetra).
# Valgrind runs no AVX-512: under it the widest form is AVX2's, so on a processor
# with AVX-512 these are the AVX2 form's instructions.
set -eu
build=${1:-build}
row=${2:-BM_frame_torus}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --compress-strings=no --compress-pos=no \
  "$build/bench/frame_bench" --benchmark_filter="^$row\$" --benchmark_min_time=0.05 > /dev/null 2>&1
# A call to draw_frame() is a cfn= line naming it, then calls=COUNT ..., then its inclusive cost.
awk '
  /^cfn=/ { target = ($0 ~ /^cfn=draw_frame\(\)$/); next }
  /^calls=/ { if (target) { split($0, c, /[= ]/); calls += c[2]; take = 1 } next }
  take { instructions += $2; take = 0; target = 0 }
  END {
    if (calls == 0) { print "no call of draw_frame() counted"; exit 1 }
    printf "%s: %d instructions a frame (%d frames)\n", row, instructions / calls, calls
  }' row="$row" "$out"
