#!/usr/bin/env bash
# Checks that the engine still computes exactly what it computed when the
# expected hashes in bench/golden.sha256 were recorded: the three base files
# and the classification output of a fixed training, bit for bit. Any change
# to the engine that is meant to be a pure speed-up must leave them equal.
#
#   bash bench/golden_check.sh [--full] [--record] [--tool PATH] [--out DIR]
#
#   (default)   quick case: the first 400 non-spam and 80 spam training mails
#               of the engine corpus job's split (seconds)
#   --full      also the full case: the engine corpus job's whole split (2000 + 400
#               training mails; the training store fills and is swept)
#   --record    writes the hashes of the cases run into bench/golden.sha256
#               instead of checking them (only where a change of results is
#               intended)
#   --tool PATH a corpus_tool to check instead of building the release one
#   --out DIR   working folder (default build/release/golden)
#
# Each case trains a base and classifies the held-out mails ("trained/"),
# then, in a second process, opens that base, corrects 20 held-out non-spam
# mails to spam and 10 held-out spam mails to non-spam, and classifies the
# held-out mails again ("corrected/"). Paths in the lists and outputs are
# relative to the corpus data folder, so the hashes do not depend on where
# the work tree lies.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
# shellcheck source=bench/corpus_split.sh
source bench/corpus_split.sh

cases=(quick) record=0 tool="" out="$root/build/release/golden"
while (($#)); do
  case "$1" in
    --full) cases=(quick full); shift ;;
    --record) record=1; shift ;;
    --tool) tool="${2:?--tool needs a path}"; shift 2 ;;
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "golden_check: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ -z "$tool" ]; then
  tool="$(release_corpus_tool "$root")"
fi
tool="$(realpath "$tool")"
bash bench/fetch_corpus.sh >/dev/null
data="$root/bench/corpus/package/data"
expected="$root/bench/golden.sha256"

rm -rf "$out"
mkdir -p "$out"
out="$(realpath "$out")"
(cd "$data" && split_corpus "$out/split" spam-1 easy-ham-1)

# run_case NAME HAM_COUNT SPAM_COUNT: trains on the first counts of each
# training list (0: all) and leaves the files to hash in NAME/.
run_case() {
  local name="$1" dir="$out/$1" n
  mkdir -p "$dir/trained" "$dir/corrected"
  for side in ham spam; do
    n=$2
    [ "$side" = spam ] && n=$3
    if ((n > 0)); then head -n "$n" "$out/split/$side-train.txt"; else cat "$out/split/$side-train.txt"; fi \
      >"$dir/$side-train.txt"
  done
  head -n 20 "$out/split/ham-heldout.txt" >"$dir/to-spam.txt"
  head -n 10 "$out/split/spam-heldout.txt" >"$dir/to-ham.txt"
  (
    cd "$data"
    "$tool" --spam "$dir/spam-train.txt" --ham "$dir/ham-train.txt" --classify "$out/split/heldout.txt" \
      --base "$dir/base" --out "$dir/trained/classified.tsv" 2>"$dir/trained.log"
    cp "$dir"/base/DB/filterdb.* "$dir/trained/"
    "$tool" --correct-spam "$dir/to-spam.txt" --correct-ham "$dir/to-ham.txt" --classify "$out/split/heldout.txt" \
      --base "$dir/base" --out "$dir/corrected/classified.tsv" 2>"$dir/corrected.log"
    cp "$dir"/base/DB/filterdb.* "$dir/corrected/"
  ) || { echo "golden_check: corpus_tool failed in case $name (logs in $dir)" >&2; exit 1; }
  sed -n 's/^corpus_tool: \(train time [0-9.]* s\).*/  '"$name"': \1/p' "$dir/trained.log"
}

hashes() {  # the hashes of one case, as golden.sha256 holds them
  (cd "$out" && sha256sum "$1"/trained/filterdb.kz? "$1"/trained/classified.tsv \
    "$1"/corrected/filterdb.kz? "$1"/corrected/classified.tsv)
}

status=0
for c in "${cases[@]}"; do
  echo "== case $c"
  case "$c" in
    quick) run_case quick 400 80 ;;
    full) run_case full 0 0 ;;
  esac
  if ((record)); then
    { [ -f "$expected" ] && grep -v "  $c/" "$expected" || true; hashes "$c"; } >"$out/golden.new"
    sort -k2 "$out/golden.new" >"$expected"
    echo "  recorded $(hashes "$c" | wc -l) hashes into bench/golden.sha256"
    continue
  fi
  want="$(grep "  $c/" "$expected" || true)"
  if [ -z "$want" ]; then
    echo "golden_check: no hashes for case $c in bench/golden.sha256" >&2
    status=1
    continue
  fi
  if (cd "$out" && echo "$want" | sha256sum --quiet -c -); then
    echo "  $c: all $(echo "$want" | wc -l) files bit for bit as recorded"
  else
    echo "golden_check: case $c differs from bench/golden.sha256 (files in $out/$c)" >&2
    status=1
  fi
done
exit $status
