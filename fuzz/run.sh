#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for SECONDS seconds, seeded from the corpus. Exits non-zero on a crash,
# a leak, a timeout or a sanitizer report; the input that caused it is left in
# the build folder's fuzz-artifacts/.
#   usage: fuzz/run.sh SECONDS
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MDB_FUZZ_BUILD_DIR:-$root/build-fuzz}
corpus=${MDB_CORPUS_DIR:-$root/../shared/corpus}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMDB_FUZZ=ON -DMDB_BUILD_UI=OFF -DMDB_CORPUS_DIR="$corpus" >/dev/null
cmake --build "$build" --target fuzz_open -j"$(nproc)"

seeds="$build/fuzz-seeds"
mkdir -p "$seeds" "$build/fuzz-artifacts"
if compgen -G "$corpus/*.mdb" >/dev/null; then
  cp -f "$corpus"/*.mdb "$seeds"/
  chmod u+w "$seeds"/*
else
  echo "fuzz/run.sh: no corpus at $corpus; starting from an empty seed folder" >&2
fi

# Whole corpus files up to 4 MB fit; the largest is about 3 MB.
"$build/fuzz/fuzz_open" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4194304 \
  -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1 "$seeds"
