#!/usr/bin/env bash
# Writes the catalogue template of every text the program marks for translation.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$1"
cd "$here"
find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xgettext --files-from=- --language=C++ --from-code=UTF-8 --keyword --keyword=Tr --keyword=TrNoop \
    --keyword=TrQ --add-comments=TRANSLATORS: --no-wrap --sort-by-file --package-name=TrailBook \
    --package-version=2.84 --msgid-bugs-address= -o "$out" 2> >(grep -v -e "msgid-bugs-address" -e "Makevars" -e "MSGID_BUGS_ADDRESS" -e "specify an --msgid" >&2)
