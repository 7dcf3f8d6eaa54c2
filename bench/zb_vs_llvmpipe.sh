#!/usr/bin/env bash
# bench/zb_vs_llvmpipe.sh BUILD: the viewer's software z-buffer against llvmpipe on the
# rolling surface, first with llvmpipe on one thread (as the viewer draws on one), then on
# every processor (its vertex work stays on one thread); prints both ratios.
set -euo pipefail
build=${1:?usage: bench/zb_vs_llvmpipe.sh BUILD}
bench=$build/bin/zb_bench
for threads in 0 "$(nproc)"; do
  ratio=$(LP_NUM_THREADS=$threads "$bench" --benchmark_format=csv 2>/dev/null |
          /usr/bin/python3 -c '
import csv, sys
rows = [r for r in csv.reader(sys.stdin) if r]
head = rows[0]
for r in rows[1:]:
    if r[0].startswith("BM_ZbVsLlvmpipe"):
        print(r[head.index("ratio_vs_llvmpipe")])
')
  echo "llvmpipe threads $threads: ratio_vs_llvmpipe $ratio"
done
