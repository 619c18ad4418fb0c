#!/usr/bin/env bash
# Gathers the program's texts (Tr / TrNoop) into po/trailbook.pot and merges
# them into po/en.po; new entries then wait there for their English text.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/extract-texts.sh" po/trailbook.pot
msgmerge --quiet --update --backup=off --no-fuzzy-matching --no-wrap po/en.po po/trailbook.pot
msgattrib --untranslated po/en.po | grep -c '^msgid' | sed 's/^/entries without English: /' || true
