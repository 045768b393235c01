#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs them one after another for SECONDS seconds in all:
#   fuzz_open     half the time: any buffer opened as a database, read and emptied;
#                 seeded from the corpus and small built files
#   fuzz_journal  three tenths: a fuzzed rollback journal beside a database;
#                 seeded with journals left by crashed emptyings
#   fuzz_keyset   a fifth: the grid's keyset (row count, seeks) over any buffer
# Exits non-zero on a crash, a leak, a timeout, a sanitizer report or a single
# allocation over 128 MB (no input of at most 4 MB needs one; a hostile number
# that sizes a buffer before it is checked does); the input that caused it is
# left in the build folder's fuzz-artifacts/.
#   usage: fuzz/run.sh SECONDS [JOBS]
# JOBS (default 1) runs that many fuzzing processes per target, for longer
# campaigns on a machine with cores to spare.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [JOBS]}
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MDB_FUZZ_BUILD_DIR:-$root/build-fuzz}
corpus=${MDB_CORPUS_DIR:-$root/../shared/corpus}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMDB_FUZZ=ON -DMDB_BUILD_UI=OFF -DMDB_CORPUS_DIR="$corpus" >/dev/null
cmake --build "$build" --target fuzz_open fuzz_journal fuzz_keyset make_fuzz_seeds -j"$(nproc)"

seeds="$build/fuzz-seeds"
journal_seeds="$build/fuzz-seeds-journal"
keyset_seeds="$build/fuzz-seeds-keyset"
mkdir -p "$seeds" "$journal_seeds" "$keyset_seeds" "$build/fuzz-artifacts"
"$build/fuzz/make_fuzz_seeds" "$journal_seeds" "$seeds" >/dev/null
if compgen -G "$corpus/*.mdb" >/dev/null; then
  cp -f "$corpus"/*.mdb "$seeds"/
  # The Access 2007+ files (complex and calculated columns among them).
  if [ -d "$corpus/ace" ]; then find "$corpus/ace" -name '*.accdb' -size -4096k -exec cp -f {} "$seeds"/ \; ; fi
  chmod u+w "$seeds"/*
else
  echo "fuzz/run.sh: no corpus at $corpus; fuzz_open starts from the built files only" >&2
fi
# The keyset target gets the smaller files only, so it runs fast.
find "$seeds" -name '*.mdb' -size -400k -exec cp -f {} "$keyset_seeds"/ \;

run() {
  local target=$1 time=$2 max_len=$3 folder=$4
  local parallel=()
  if [ "$jobs" -gt 1 ]; then parallel=(-jobs="$jobs" -workers="$jobs"); fi
  "$build/fuzz/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=128 -max_len="$max_len" \
    "${parallel[@]}" -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1 "$folder"
}

open_time=$((seconds / 2))
journal_time=$((seconds * 3 / 10))
keyset_time=$((seconds - open_time - journal_time))
# Whole corpus files up to 4 MB fit; the largest is about 3 MB.
run fuzz_open "$((open_time > 0 ? open_time : 1))" 4194304 "$seeds"
# A journal of every page of the largest built file fits.
run fuzz_journal "$((journal_time > 0 ? journal_time : 1))" 262144 "$journal_seeds"
run fuzz_keyset "$((keyset_time > 0 ? keyset_time : 1))" 524288 "$keyset_seeds"
