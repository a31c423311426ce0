#!/usr/bin/env bash
# Brings translations/en.po and translations/plova_en.ts up to date with the sources: new texts
# come in untranslated, texts no longer used go. Run from the top of the repository (the build's
# update-texts target does so): update-texts.sh XGETTEXT MSGMERGE LUPDATE
set -euo pipefail
xgettext=$1 msgmerge=$2 lupdate=$3
. scripts/texts.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
extract_engine_texts "$xgettext" "$work/plova.pot" file
"$msgmerge" --quiet --no-fuzzy-matching --no-wrap --add-location=file --sort-by-file \
  -o "$work/en.po" translations/en.po "$work/plova.pot"
msgattrib=$(dirname "$msgmerge")/msgattrib
"$msgattrib" --no-obsolete --no-wrap "$work/en.po" | grep -v '^"POT-Creation-Date: ' >translations/en.po
"$lupdate" -silent -no-obsolete -locations none -source-language zh_TW -target-language en \
  src/app -ts translations/plova_en.ts 2>/dev/null
echo "Updated translations/en.po and translations/plova_en.ts: fill in every empty msgstr and every"
echo "<translation type=\"unfinished\">, then remove type=\"unfinished\"."
