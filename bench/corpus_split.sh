# Sourced by the corpus scripts: the mail files of a folder, the split of each
# side into training and held-out lists, so every script trains and classifies
# the same mails, and the release corpus tool they run.

# The mail files of a folder, as the corpus tool walks one: hidden files and
# folders, maildir tmp/, .json copies and maildir bookkeeping are skipped;
# paths sorted bytewise.
list_mails() {
  find "$1" -mindepth 1 \( -type d \( -name tmp -o -name '.*' \) -prune \) -o \
    -type f ! -name '.*' ! -name '*.json' ! -name maildirfolder ! -name 'dovecot*' ! -name 'courier*' -print |
    LC_ALL=C sort
}

# split_corpus OUT SPAM_DIR HAM_DIR: writes OUT/{spam,ham}-{all,train,heldout}.txt
# and OUT/heldout.txt (held-out spam, then held-out non-spam). Every fifth mail
# of each side (the 5th, 10th, ...) is held out, the others train.
split_corpus() {
  local out="$1" spam_dir="$2" ham_dir="$3" side
  mkdir -p "$out"
  list_mails "$spam_dir" >"$out/spam-all.txt"
  list_mails "$ham_dir" >"$out/ham-all.txt"
  for side in spam ham; do
    awk 'NR % 5 != 0' "$out/$side-all.txt" >"$out/$side-train.txt"
    awk 'NR % 5 == 0' "$out/$side-all.txt" >"$out/$side-heldout.txt"
  done
  cat "$out/spam-heldout.txt" "$out/ham-heldout.txt" >"$out/heldout.txt"
}

# The number of lines of a list.
count_lines() { wc -l <"$1" | tr -d ' '; }

# release_corpus_tool ROOT: builds corpus_tool in the release preset (quietly);
# prints the tool's path.
release_corpus_tool() {
  echo "== building corpus_tool (release)" >&2
  cmake --preset release >/dev/null
  cmake --build --preset release --target corpus_tool -j "${QV_JOBS:-6}" >/dev/null
  echo "$1/build/release/bench/corpus_tool"
}
