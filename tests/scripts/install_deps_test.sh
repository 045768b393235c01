#!/usr/bin/env bash
# scripts/install-deps names the clang runtime package after the clang that is
# installed (or takes Debian's default one), so it works on any release.
# clang and apt-cache are stand-ins here; apt-get must never run.
#   usage: install_deps_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1
stubs=$2/install-deps-stubs
rm -rf "$stubs" && mkdir -p "$stubs"

stub() { printf '#!/bin/sh\n%s\n' "$2" >"$stubs/$1" && chmod +x "$stubs/$1"; }
stub apt-get 'echo "apt-get ran: $*" >&2; exit 1'
stub sudo 'echo "sudo ran: $*" >&2; exit 1'
stub dpkg-query 'exit 1'
# The runtime packages this "release" has.
stub apt-cache 'case "$2" in libclang-rt-19-dev|libclang-rt-dev) exit 0 ;; *) exit 100 ;; esac'

failed=0
expect() {  # clang's version (empty: clang fails), the package expected
  if [ -n "$1" ]; then stub clang "echo $1"; else stub clang 'exit 1'; fi
  local got
  got=$(PATH="$stubs:$PATH" "$source_dir/scripts/install-deps" --list | grep '^libclang-rt' || true)
  if [ "$got" != "$2" ]; then
    echo "clang '$1': expected $2, got '${got:-nothing}'" >&2
    failed=1
  fi
}
expect 19.1.7 libclang-rt-19-dev   # a later release's clang
expect 17.0.6 libclang-rt-dev      # a clang whose runtime this release lacks
expect "" libclang-rt-dev          # no usable clang yet: the default one
exit $failed
