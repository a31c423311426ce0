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
  "$lupdate" -silent -no-obsolete -locations absolute src/app -ts "$work/window.ts" 2>/dev/null || exit 1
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

# A Chinese text outside a catalogue call would stay Chinese in English: every string literal with
# a Han character must be a Tr/TrN/N_ or Ui::tr/QT_TRANSLATE_NOOP text, but for the texts of stored
# formats, which are the same in every language (the CRC list's total line, the delete marker of
# the Chinese join outcome).
stored='msgid "(總計  | 個檔案|＆刪除)"$'
find src \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort >"$work/sources"
"$xgettext" --files-from="$work/sources" --language=C++ --from-code=UTF-8 -a --no-wrap -o "$work/all.pot" 2>/dev/null
"$xgettext" --files-from="$work/sources" --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr --keyword=TrN:1,2 \
  --keyword=N_ --keyword=tr --keyword=QT_TRANSLATE_NOOP:2 --no-wrap -o "$work/wrapped.pot" 2>/dev/null
"$(dirname "$msgattrib")/msgcomm" --unique --no-wrap -o "$work/bare.pot" "$work/all.pot" "$work/wrapped.pot" 2>/dev/null
# One line per text: where it is, then the text.
bare=$(awk '/^#:/ { loc = $0; next } /^msgid / { print loc "  " $0 }' "$work/bare.pot" |
  grep -P 'msgid ".*[\x{3400}-\x{9fff}\x{f900}-\x{faff}]' | grep -Ev "  ${stored#^}")
if [ -n "$bare" ]; then
  echo "These Chinese texts are shown without the catalogue, so they stay Chinese in English. Wrap each"
  echo "in Tr(...) (engines, console) or Ui::tr(...) (window), as the README's \"Texts and translations\" says:"
  echo "$bare"
  failures=$((failures + 1))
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
