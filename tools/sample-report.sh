#!/bin/bash
# Prints the whole report (UTF-8) of a test answered at random, for reading texts in
# context: tools/sample-report.sh SEED. CLI=path picks another tintoral-cli.
seed=${1:-1}
cli="${CLI:-build/tintoral-cli}"
all=$(python3 -c "
import random
random.seed($seed)
g=[0,1,2,3,4]; random.shuffle(g)
print(' '.join(map(str,g[:4]+[random.choice([0,1]) for i in range(300)])))")
read -ra arr <<< "$all"
for n in $(seq 60 300); do
  clicks=$(IFS=,; echo "${arr[*]:0:$n}")
  if out=$("$cli" run --time $((seed*7919)) --clicks "$clicks" --answers 2,2,2,2,2,2,2,2,2,2 --format text 2>/dev/null); then
    printf '%s\n' "$out"; exit 0
  fi
done
echo "no report for seed $seed" >&2; exit 1
