#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite: the normal build,
# then the core libraries and their tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
# The tests check the program's own (Japanese) texts: whatever the machine's
# locale, they run in one that asks for no translation.
export LC_ALL=C.UTF-8
unset LANGUAGE

"$here/scripts/build.sh" "$here/build"
echo "== tests (normal build)"
status=0
(cd "$here/build" && ctest --output-on-failure -j 2 --timeout 600) || status=$?

"$here/scripts/build.sh" "$here/build-asan" -DTRAILBOOK_CORE_ONLY=ON -DTRAILBOOK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$here/build-asan" && ctest --output-on-failure -j 2 --timeout 900 -LE no-sanitizer) || status=$?
exit $status
