#!/usr/bin/env bash
# Fails when a text the sources hand to gettext has no translation in the
# catalogue, or the catalogue keeps one the sources no longer use.
#   po/check_catalogue.sh CATALOGUE.po SOURCE...
set -euo pipefail
catalogue=$1
shift
template=$(mktemp)
trap 'rm -f "$template"' EXIT
xgettext --from-code=UTF-8 --language=C++ -kgettext -kwith_arg --package-name=lumbrave \
  --msgid-bugs-address=- -o - "$@" | sed 's/charset=CHARSET/charset=UTF-8/' >"$template"
report=$(msgcmp "$catalogue" "$template" 2>&1) || { echo "$report"; exit 1; }
if grep -q 'not used' <<<"$report"; then echo "$report"; exit 1; fi
echo "every text has its translation"
