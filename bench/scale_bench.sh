#!/usr/bin/env bash
# The scale benchmark: the main job's client on big stores replicated from the
# public corpus (bench/make_big_store), one core, one process per step.
#
#   bash bench/scale_bench.sh [--sizes "10000 30000 100000"] [--out DIR] [--core N]
#                             [--timeout S]
#
# For each size: a fresh store (make_big_store: fresh Message-IDs, subjects and
# dates; non-spam to spam 4:1 over Inbox, Work, Work\Projects, Lists, Spam)
# and a fresh machine under DIR/SIZE/; then, pinned to core N (default 2):
#   train    the scripted job: start-up, the pre-training count, training
#            through the pre-training window's defaults, every 50th mail of
#            the Inbox and the spam folder arriving afterwards as new mail
#   startup  the client started twice more on the trained store
# Prints per size the training time by phase, the pre-training count time,
# the start-up times, the new-mail delivery-to-decision median and p99, the
# peak resident memory of each process, and the run's processor time against
# its wall time. Each step's own figures stay in DIR/SIZE/*.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

sizes="10000 30000 100000" out="$root/build/release/scale-bench" core=2 timeout=900
while (($#)); do
  case "$1" in
    --sizes) sizes="${2:?--sizes needs a list}"; shift 2 ;;
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    --core) core="${2:?--core needs a number}"; shift 2 ;;
    --timeout) timeout="${2:?--timeout needs seconds}"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "scale_bench: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

bash bench/fetch_corpus.sh >/dev/null
echo "== building (release)"
cmake --preset release >/dev/null
cmake --build --preset release --target make_big_store scale_bench OLQuorVane -j "${QV_JOBS:-6}" >/dev/null
bin="$root/build/release/bench"

value() { awk -v k="$1" '$1 == k { print $2; exit }' "$2"; }
mib() { awk -v k="$1" 'BEGIN { if (k != "") printf "%.0f", k / 1024 }'; }

echo "== scale benchmark, core $core, $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "no git")"
for n in $sizes; do
  dir="$out/$n"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$bin/make_big_store" --mails "$n" --store "$dir/store" >"$dir/store.txt"
  export QV_REGISTRY_FILE="$dir/registry.reg" QV_DRIVE_ROOT="$dir/drive_c" QT_QPA_PLATFORM=offscreen
  status=0
  taskset -c "$core" "$bin/scale_bench" train --store "$dir/store" --timeout "$timeout" \
    >"$dir/train.txt" 2>"$dir/train.stderr" || status=$?
  for start in 1 2; do
    taskset -c "$core" "$bin/scale_bench" startup --store "$dir/store" \
      >"$dir/startup$start.txt" 2>"$dir/startup$start.stderr" || true
  done
  t="$dir/train.txt"
  echo
  echo "-- $n mails: $(sed 's/^make_big_store: //' "$dir/store.txt")"
  ((status == 0)) || echo "   the run did not train (exit $status); see $dir/train.stderr"
  printf '   training (summary)        %s s, run %s s wall, %s s processor (user-interface thread %s s)\n' \
    "$(value training_s "$t")" "$(value run_s "$t")" "$(value cpu_s "$t")" "$(value ui_thread_cpu_s "$t")"
  awk '$1 == "phase" { $1 = ""; sub(/^ /, ""); secs = $1; $1 = ""; sub(/^ /, "");
                       printf "     %8.2f s  %s\n", secs, $0 }' "$t"
  printf '   pre-training window       shown after %s s, its count %s s\n' \
    "$(value pretraining_shown_s "$t")" "$(value pretraining_count_s "$t")"
  printf '   start-up, trained store   first %s s, second %s s (filter enabled: %s, %s)\n' \
    "$(value startup_s "$dir/startup1.txt")" "$(value startup_s "$dir/startup2.txt")" \
    "$(value filter_enabled "$dir/startup1.txt")" "$(value filter_enabled "$dir/startup2.txt")"
  printf '   new mail (%s)            median %s ms, p99 %s ms\n' \
    "$(value new_mail "$t")" "$(value new_mail_median_ms "$t")" "$(value new_mail_p99_ms "$t")"
  printf '   peak resident memory      run %s MiB, start-ups %s and %s MiB\n' \
    "$(mib "$(value peak_rss_kib "$t")")" "$(mib "$(value peak_rss_kib "$dir/startup1.txt")")" \
    "$(mib "$(value peak_rss_kib "$dir/startup2.txt")")"
  grep '^note ' "$t" | sed 's/^note /   note: /' || true
done
