#!/usr/bin/env bash
# Fails when a text the program shows has no English translation, naming each such text and the
# place it is used. usage: translations_test.sh SOURCE_DIR XGETTEXT MSGMERGE MSGATTRIB LUPDATE LCONVERT
# (LUPDATE and LCONVERT empty for a build without the window).
set -uo pipefail
src=$1 xgettext=$2 msgmerge=$3 msgattrib=$4 lupdate=$5 lconvert=$6
cd "$src" || exit 1
. scripts/texts.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Prints the entries of a .po file that have no usable translation: none, or one marked fuzzy
# (which msgfmt and lrelease leave out). Their "#:" lines say where each is used.
# The first paragraph of msgattrib's output is the file's header.
missing() {
  { "$msgattrib" --untranslated --no-obsolete --no-wrap "$1"; "$msgattrib" --only-fuzzy --no-obsolete --no-wrap "$1"; } |
    awk 'BEGIN { RS = ""; ORS = "\n\n" } !/(^|\n)msgid ""\nmsgstr ""\n"[A-Z][A-Za-z-]*: / { print }'
}

# Engines and console: every Tr/TrN/N_ text of the sources against translations/en.po.
extract_engine_texts "$xgettext" "$work/plova.pot" || exit 1
"$msgmerge" --quiet --no-fuzzy-matching --no-wrap -o "$work/merged.po" translations/en.po "$work/plova.pot" || exit 1
gaps=$(missing "$work/merged.po")
if [ -n "$gaps" ]; then
  echo "These engine or console texts have no English translation. Run"
  echo "  cmake --build BUILD --target update-texts"
  echo "and write the English of each as its msgstr in translations/en.po (\"#:\" says where it is used):"
  echo
  echo "$gaps"
  failures=$((failures + 1))
fi

# The window: every Ui::tr text of src/app against translations/plova_en.ts.
if [ -n "$lupdate" ]; then
  cp translations/plova_en.ts "$work/window.ts"
  "$lupdate" -silent -no-obsolete -locations absolute src/app -ts "$work/window.ts" || exit 1
  "$lconvert" -i "$work/window.ts" -o "$work/window.po" || exit 1
  gaps=$(missing "$work/window.po")
  if [ -n "$gaps" ]; then
    echo "These window texts have no English translation. Run"
    echo "  cmake --build BUILD --target update-texts"
    echo "and write the English of each in its <translation> in translations/plova_en.ts, removing"
    echo "type=\"unfinished\" (\"#:\" says where it is used):"
    echo
    echo "$gaps"
    failures=$((failures + 1))
  fi
fi

# An English text never keeps a Chinese character (a source text copied over untranslated).
han='[\x{3400}-\x{9fff}\x{f900}-\x{faff}\x{3001}-\x{3003}\x{300c}-\x{3011}]'
leftovers=$(grep -nP "^msgstr.*$han" translations/en.po; grep -nP "<(translation|numerusform)>.*$han" translations/plova_en.ts)
if [ -n "$leftovers" ]; then
  echo "These English translations hold Chinese characters:"
  echo "$leftovers"
  failures=$((failures + 1))
fi
exit $((failures > 0))
