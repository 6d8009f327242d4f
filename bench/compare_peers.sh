#!/usr/bin/env bash
# Our engine against a peer filter on the same mails, as a yardstick: trains
# bogofilter and the corpus tool on the corpus split of the engine corpus job, then
# classifies the held-out mails with each, timing whole processes pinned to
# one core. bogofilter (Debian's package, installed when missing) is only
# run, never linked.
#
#   bash bench/compare_peers.sh [--runs N] [--core N] [--out DIR] [--tool PATH]
#
#   --runs N    repetitions of each of the four steps, alternating (default 3)
#   --core N    the core every step is pinned to (default: the last one)
#   --out DIR   where lists, bases and outputs go (default build/release/peers)
#   --tool PATH a corpus_tool to measure instead of building the release one
#
# Prints each run, then the medians, the ratios ours / bogofilter and the peak
# resident memory of each step (the largest of the runs).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
# shellcheck source=bench/corpus_split.sh
source bench/corpus_split.sh

runs=3 core=$(($(nproc) - 1)) out="$root/build/release/peers" tool=""
while (($#)); do
  case "$1" in
    --runs) runs="${2:?--runs needs a number}"; shift 2 ;;
    --core) core="${2:?--core needs a number}"; shift 2 ;;
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    --tool) tool="${2:?--tool needs a path}"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare_peers: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

if ! command -v bogofilter >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "== installing bogofilter (the yardstick)"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends bogofilter
fi
[ -x /usr/bin/time ] || { echo "compare_peers: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

if [ -z "$tool" ]; then
  bash scripts/setup.sh
  tool="$(release_corpus_tool "$root")"
fi
tool="$(realpath "$tool")"
bash bench/fetch_corpus.sh >/dev/null
data="$root/bench/corpus/package/data"
rm -rf "$out"
split_corpus "$out" "$data/spam-1" "$data/easy-ham-1"

# run NAME FUNCTION: runs the step pinned to the core in a shell of its own,
# appends "NAME seconds peak-KiB" to $out/times.txt and prints the figures.
# The peak is the largest resident set of the step's processes.
run() {
  local name="$1" start end kib secs
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$out/rss.txt" taskset -c "$core" bash -c "$2" 2>>"$out/stderr.txt" ||
    { echo "compare_peers: step $name failed (see $out/stderr.txt)" >&2; exit 1; }
  end=$(date +%s%N)
  kib=$(tail -n1 "$out/rss.txt")
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  echo "$name $secs $kib" >>"$out/times.txt"
  printf '  %-20s %8.3f s %8.1f MiB\n' "$name" "$secs" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
}

# The four steps. bogofilter reads the file names from standard input and
# learns each side in one process; the corpus tool trains as a training run
# does (four passes and finishing) and classifies in a process of its own.
bogo_train() {
  rm -rf "$out/bogo" && mkdir "$out/bogo" &&
    bogofilter -C -d "$out/bogo" -s -b <"$out/spam-train.txt" &&
    bogofilter -C -d "$out/bogo" -n -b <"$out/ham-train.txt"
}
# Its exit code tells the last mail's class (0 spam, 1 non-spam, 2 unsure); 3 is an error.
bogo_classify() {
  local rc=0
  bogofilter -C -d "$out/bogo" -T -b <"$out/heldout.txt" >"$out/bogofilter.tsv" || rc=$?
  ((rc < 3))
}
ours_train() {
  rm -rf "$out/base" && "$tool" --spam "$out/spam-train.txt" --ham "$out/ham-train.txt" --base "$out/base" 2>/dev/null
}
ours_classify() { "$tool" --classify "$out/heldout.txt" --base "$out/base" --out "$out/ours.tsv" 2>/dev/null; }
export out tool
export -f bogo_train bogo_classify ours_train ours_classify

echo "== compare_peers: $(count_lines "$out/ham-train.txt") non-spam + $(count_lines "$out/spam-train.txt") spam" \
  "training, $(count_lines "$out/heldout.txt") held out; core $core, $runs runs"
echo "load before: $(uptime | sed 's/.*load average: //')"
: >"$out/times.txt"
for ((r = 1; r <= runs; ++r)); do
  echo "run $r"
  run bogofilter-train bogo_train
  run ours-train ours_train
  run bogofilter-classify bogo_classify
  run ours-classify ours_classify
done
echo "load after:  $(uptime | sed 's/.*load average: //')"

base_kib=$(du -k -c "$out"/base/DB/filterdb.* | tail -n1 | cut -f1)
bogo_kib=$(du -k -c "$out"/bogo/* | tail -n1 | cut -f1)
awk -v base="$base_kib" -v bogo="$bogo_kib" '
  function median(name,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= count; ++i) if (names[i] == name) v[++n] = secs[i]
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function peak(name,   i, m) {
    m = 0
    for (i = 1; i <= count; ++i) if (names[i] == name && kib[i] > m) m = kib[i]
    return m / 1024
  }
  { ++count; names[count] = $1; secs[count] = $2; kib[count] = $3 }
  END {
    printf "\n%-9s %12s %12s %10s   %14s %14s\n", "", "bogofilter", "ours", "ours/bogo", "peak bogofilter", "peak ours"
    split("train classify", steps, " ")
    for (s = 1; s <= 2; ++s) {
      b = median("bogofilter-" steps[s]); o = median("ours-" steps[s])
      printf "%-9s %10.3f s %10.3f s %10.2f   %10.1f MiB %10.1f MiB\n", steps[s], b, o, o / b,
        peak("bogofilter-" steps[s]), peak("ours-" steps[s])
    }
    printf "(medians of the runs; peaks are the largest ru_maxrss of the runs)\n"
    printf "base files: ours %.1f MiB, bogofilter %.1f MiB\n", base / 1024, bogo / 1024
  }' "$out/times.txt"

echo "outputs: $out/ours.tsv, $out/bogofilter.tsv; ours/bogo above 1 means ours is slower"
