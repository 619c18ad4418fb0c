#!/usr/bin/env bash
# Writes the catalogue template of every text the program marks for translation,
# and of the Japanese literals of the page script templates (their message ids
# are the literals themselves).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$1"
cd "$here"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xgettext --files-from=- --language=C++ --from-code=UTF-8 --keyword --keyword=Tr --keyword=TrNoop \
    --keyword=TrQ --keyword=TrIn:2 --keyword=PageText:2 --keyword=Pt --add-comments=TRANSLATORS: --no-wrap \
    --sort-by-file --package-name=TrailBook --package-version=2.84 --msgid-bugs-address= -o "$work/code.pot" \
    2> >(grep -v -e "msgid-bugs-address" -e "Makevars" -e "MSGID_BUGS_ADDRESS" -e "specify an --msgid" >&2)
/usr/bin/python3 - "$work/data.pot" data/googlemaps.tpl data/map_pages.js data/create_course.html \
  data/edit_on_map.html <<'PY'
import re, sys
out, files = sys.argv[1], sys.argv[2:]
seen = {}
def add(text, place):
    text = text.strip()
    if text and any(ord(c) > 127 for c in text):
        seen.setdefault(text, []).append(place)
for name in files:
    whole = open(name, encoding='utf-8-sig').read()
    for number, line in enumerate(whole.split('\n'), 1):
        # Script literals, translated where they are used: single-quoted, no escapes.
        for text in re.findall(r"'([^'\\\n]*)'", line):
            if any(ord(c) > 127 for c in text):
                seen.setdefault(text, []).append(f"{name}:{number}")
    if name.endswith('.html'):
        # The page's own texts outside its scripts: text nodes and labelling attributes.
        markup = re.sub(r'<script\b.*?</script>', lambda m: '\n' * m.group(0).count('\n'), whole, flags=re.S)
        for m in re.finditer(r'>([^<>]+)<|\b(?:title|placeholder|aria-label)="([^"]*)"', markup):
            add(m.group(1) or m.group(2) or '', f"{name}:{markup.count(chr(10), 0, m.start()) + 1}")
with open(out, 'w', encoding='utf-8') as f:
    f.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n')
    for text, places in seen.items():
        f.write(f"#: {' '.join(places)}\nmsgid \"{text.replace(chr(34), chr(92) + chr(34))}\"\nmsgstr \"\"\n\n")
PY
msgcat --use-first --no-wrap --sort-by-file -o "$out" "$work/code.pot" "$work/data.pot"
