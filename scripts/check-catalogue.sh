#!/usr/bin/env bash
# Fails when a text the program marks for translation has no English entry
# (missing, empty or fuzzy), or when the catalogue does not compile.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$here/scripts/extract-texts.sh" "$work/trailbook.pot"
msgfmt --check -o /dev/null "$here/po/en.po"
msgcmp "$here/po/en.po" "$work/trailbook.pot"
