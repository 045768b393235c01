#!/usr/bin/env bash
# The suite's first and last test look at the user's own configuration, cache
# and data folders (the real ones, not the tests' homes):
#   user_config_check.sh record STATE BUILD_DIR TEST_HOMES RUNTIME_DIR TMPDIR
#   user_config_check.sh compare STATE BUILD_DIR
# `record` keeps a copy of what Qt or this program write there (Qt's
# QtProject.conf and QtProject/, anything named after the program or its
# tests, Qt's fallback names when no application name is set, Qt's caches)
# and starts the tests' homes afresh. `compare` fails when one of those gained
# a mention of this build folder (where the tests run and keep their scratch
# folders under TMPDIR), as the file dialog's recent places did. Any other
# change may come from another program (the user's desktop, the suite of
# another build folder) and is only reported, with the scratch folders of
# tests it names. (suite.tests_are_isolated checks that every test gets its
# own home.)
set -euo pipefail
mode=$1 state=$2 build=$3

watched() {
  local place entry
  for place in "${XDG_CONFIG_HOME:-$HOME/.config}" "${XDG_CACHE_HOME:-$HOME/.cache}" \
               "${XDG_DATA_HOME:-$HOME/.local/share}" "${XDG_STATE_HOME:-$HOME/.local/state}"; do
    [ -d "$place" ] || continue
    for entry in "$place"/QtProject* "$place"/qtshadercache* "$place"/mdbbosalt* "$place"/org.mdbbosalt* \
                 "$place"/"Unknown Organization"* "$place"/*_test "$place"/*_tests; do
      [ -e "$entry" ] && find "$entry" -type f -size -4M
    done
  done | LC_ALL=C sort
}

# Each path in a file that lies in this build folder, once.
mentions() {
  grep -aoF -e "$build" "$1" >/dev/null || return 0
  grep -ao "[^ ,=\"']*${build//./\\.}[^ ,\"']*" "$1" | grep -E "${build//./\\.}(/|$)" | LC_ALL=C sort -u || true
}
# Scratch folders of tests (ScratchDir's, QTemporaryDir's) a file names, for
# the report.
scratch_folders() { grep -aoE "[^ ,=\"']*/(mdbbosalt-test|[a-z_]+_tests?)-[A-Za-z0-9]{6}" "$1" | LC_ALL=C sort -u || true; }

case "$mode" in
  record)
    homes=$4 runtime=$5 tmp=$6
    rm -rf "$state" && mkdir -p "$state/copy" "$homes"
    watched >"$state/files"
    while IFS= read -r f; do
      mkdir -p "$state/copy/$(dirname "$f")" && cp -p "$f" "$state/copy/$f"
    done <"$state/files"
    # Every run starts from empty homes; the runtime folder is private.
    find "$homes" -mindepth 1 -maxdepth 1 ! -name "$(basename "$runtime")" -exec rm -rf {} +
    mkdir -p -m 700 "$runtime"
    mkdir -p "$tmp"
    echo "user_config_check: recorded $(wc -l <"$state/files") files of the user's own folders"
    ;;
  compare)
    [ -f "$state/files" ] || { echo "user_config_check: nothing was recorded in $state" >&2; exit 1; }
    leaked=0
    while IFS= read -r f; do
      before=/dev/null
      [ -f "$state/copy/$f" ] && before="$state/copy/$f"
      cmp -s "$before" "$f" && continue
      added=$(comm -13 <(mentions "$before") <(mentions "$f"))
      if [ -n "$added" ]; then
        echo "user_config_check: the suite wrote into $f:" >&2
        printf '%s\n' "$added" | cut -c1-400 >&2
        leaked=1
      else
        echo "user_config_check: $f changed during the suite without naming this build folder;" \
             "scratch folders it names that it did not before:"
        comm -13 <(scratch_folders "$before") <(scratch_folders "$f")
      fi
    done < <(watched)
    [ "$leaked" -eq 0 ] || exit 1
    echo "user_config_check: the suite left the user's own folders alone"
    ;;
  *) echo "usage: $0 record STATE BUILD_DIR TEST_HOMES RUNTIME_DIR TMPDIR | compare STATE BUILD_DIR" >&2; exit 2 ;;
esac
