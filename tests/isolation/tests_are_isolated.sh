#!/usr/bin/env bash
# Lists the suite as ctest sees it and checks that every test is isolated
# (tests_are_isolated.py says how).
#   tests_are_isolated.sh CTEST BUILD_DIR TEST_HOMES
set -euo pipefail
ctest=$1 build=$2 homes=$3
cd "$build"
"$ctest" --show-only=json-v1 | python3 "$(dirname "$0")/tests_are_isolated.py" "$build" "$homes"
