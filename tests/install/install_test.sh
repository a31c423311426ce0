#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree into a temporary prefix and checks what lands there: the file list, the
# desktop entry, metainfo, MIME type, icons, manual pages and bash completion, each against the
# tool that reads it, and against the installed plova-cli's own --help and --version.
# usage: install_test.sh CMAKE BUILD_DIR VERSION GUI(ON|OFF)
set -uo pipefail
cmake=$1 build=$2 version=$3 gui=$4
id=io.github.plova.Plova
mime_type=application/x-plova-kpx

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() { echo "SKIP: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

# --- the file list, exactly: nothing missing, nothing stray
expected=(bin/plova-cli share/man/man1/plova-cli.1.gz share/bash-completion/completions/plova-cli
  share/doc/plova-cli/copyright share/doc/plova-cli/changelog.gz share/locale/en/LC_MESSAGES/plova-cli.mo)
if [ "$gui" = ON ]; then
  expected+=(bin/plova share/man/man1/plova.1.gz share/doc/plova/copyright share/doc/plova/changelog.gz
    share/locale/en/LC_MESSAGES/plova.mo share/plova/translations/plova_en.qm
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
    "share/mime/packages/$id.xml" "share/icons/hicolor/scalable/apps/$id.svg")
  for n in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${n}x${n}/apps/$id.png"); done
fi
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/installed"
if ! diff -u "$work/expected" "$work/installed"; then fail "installed files differ from the list"; fi
for b in bin/plova-cli bin/plova; do
  if [ -e "$prefix/$b" ] && [ ! -x "$prefix/$b" ]; then fail "$b is not executable"; fi
done

cli=$prefix/bin/plova-cli
# The help is read in English, the language of the manual pages and the completion.
export LANGUAGE= LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8
# The installed copy finds its English catalogue under its own prefix.
english=$(LANGUAGE= LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 "$cli" info "$work/none.KPX" 2>&1)
if [[ $english != *"none.KPX: cannot open"* ]]; then
  fail "installed plova-cli does not speak English under LANG=en_US.UTF-8"
fi
# The installed copy finds its English catalogue under its own prefix.
english=$(LANGUAGE= LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 "$cli" info "$work/none.KPX" 2>&1)
if [[ $english != *"none.KPX: cannot open"* ]]; then
  fail "installed plova-cli does not speak English under LANG=en_US.UTF-8"
fi
if [ "$("$cli" --version)" != "plova-cli $version" ]; then
  fail "installed plova-cli --version is not 'plova-cli $version'"
fi

# --- manual pages: gzipped, render without a warning, carry the project's version
man_text() {  # plain text, one paragraph a line so that no option is hyphenated or broken
  zcat "$1" | groff -k -man -Tutf8 -rLL=5000n -rHY=0 -P-cbou 2>/dev/null | sed 's/\xe2\x88\x92/-/g; s/\xe2\x80\x90/-/g'
}
pages=(plova-cli)
[ "$gui" = ON ] && pages+=(plova)
for page in "${pages[@]}"; do
  f=$prefix/share/man/man1/$page.1.gz
  zcat "$f" | grep -q "^\.TH .* \"PLOVA $version\"" || fail "$page.1 does not name version $version in .TH"
done
if have groff; then
  for page in "${pages[@]}"; do
    f=$prefix/share/man/man1/$page.1.gz
    warnings=$(zcat "$f" | groff -k -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page.1 renders with warnings: $warnings"
  done
else
  skip "groff is missing: manual pages not rendered (Debian package groff-base)"
fi

# Every option and command plova-cli lists in its help, per command.
# The option lines read "  -y, --yes ..." or "      --no-input ...".
help_options() { "$cli" "$@" --help | grep -oE '^  (-[a-z], |    )--[a-z0-9-]+' | grep -oE -- '-[a-z]|--[a-z0-9-]+'; }
commands=$("$cli" --help | sed -n '/^commands:/,/^$/p' | grep -oE '^  [a-z]+' | tr -d ' ')
[ -n "$commands" ] || fail "no commands found in plova-cli --help"

# Each command's own options under "<COMMAND> OPTIONS", the rest under "COMMON OPTIONS".
common_options=$(help_options)
if have groff; then
  man_text "$prefix/share/man/man1/plova-cli.1.gz" >"$work/plova-cli.txt"
  section() { awk -v h="$1" '/^[A-Z]/ { p = ($0 == h) } p' "$work/plova-cli.txt"; }
  for o in $common_options; do
    section "COMMON OPTIONS" | grep -qE -- "(^|[^a-z0-9-])$o([^a-z0-9-]|$)" || fail "plova-cli.1 lacks the common $o"
  done
  for c in $commands; do
    section COMMANDS | grep -qE "^ +$c " || fail "plova-cli.1 does not describe the command $c"
    for o in $(help_options "$c" | grep -vxF -e "$common_options"); do
      section "${c^^} OPTIONS" | grep -qE -- "(^|[^a-z0-9-])$o([^a-z0-9-]|$)" ||
        fail "plova-cli.1 does not list $o under ${c^^} OPTIONS"
    done
  done
fi

# --- bash completion: offers exactly what plova-cli accepts
completion=$prefix/share/bash-completion/completions/plova-cli
complete_words() {  # the words offered for the command line "$@", the last word being completed
  bash -c '. "$1" || exit 1; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _plova_cli
           printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" plova-cli "$@" | sort
}
diff <(complete_words -) <(echo "$common_options" | sort) >/dev/null || fail "completion before a command: $(complete_words - | tr '\n' ' ')"
diff <(complete_words '') <({ echo "$commands"; echo help; } | sort) >/dev/null ||
  fail "completion of the command name: $(complete_words '' | tr '\n' ' ')"
for c in $commands; do
  diff -u <(help_options "$c" | sort) <(complete_words "$c" -) >"$work/diff" || {
    cat "$work/diff"
    fail "completion of $c's options differs from 'plova-cli $c --help'"
  }
done
# Values of the options that take one of a few words (as '--opt value' and '--opt=value'), and
# a password that reads like a command name.
while read -r want words; do
  eval "set -- $words"
  got=$(complete_words "$@" | paste -sd'|')
  [ "$got" = "$want" ] || fail "completion of '$words': got '$got', want '$want'"
done <<'CASES'
B|G|K|M     split --unit ''
extract|list|make plugin ''
extract     -y plugin --comment x e
000|0000    split --naming 0
0|1|2|all   check --depth ''
all         join --depth = a
0|1|2|3|4|5 split --subdir-format ''
count:|size: split --subdirs ''
join        -p info j
CASES

if [ "$gui" != ON ]; then
  [ "$failures" -eq 0 ] && echo "install tree good (without the window)"
  exit $((failures > 0))
fi

# --- the window's own options, answered before any window or lock
gui_bin=$prefix/bin/plova
[ "$("$gui_bin" --version)" = "plova $version" ] || fail "installed plova --version is not 'plova $version'"
"$gui_bin" --help | head -1 | grep -qx 'usage: plova \[FILE\]' || fail "plova --help does not start with its usage"
"$gui_bin" --frobnicate 2>/dev/null
[ $? -eq 2 ] || fail "plova --frobnicate does not exit 2"

# --- desktop entry, metainfo and MIME type: valid, and naming one another
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
mimexml=$prefix/share/mime/packages/$id.xml
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = "plova %f" ] || fail "desktop Exec is '$(key Exec)'"
[ "$(key Icon)" = "$id" ] || fail "desktop Icon is '$(key Icon)', the icons are named $id"
[ "$(key MimeType)" = "$mime_type;" ] || fail "desktop MimeType is '$(key MimeType)'"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $id.desktop"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<mime-type type=\"$mime_type\">" "$mimexml" || fail "MIME package does not declare $mime_type"

if have desktop-file-validate; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
  skip "desktop-file-validate is missing (Debian package desktop-file-utils)"
fi
if have appstreamcli; then
  appstreamcli validate --no-net --no-color "$metainfo" >"$work/appstream.log" 2>&1 || {
    cat "$work/appstream.log"
    fail "appstreamcli validate"
  }
else
  skip "appstreamcli is missing (Debian package appstream)"
fi
if have xmllint; then
  for f in "$mimexml" "$metainfo" "$prefix/share/icons/hicolor/scalable/apps/$id.svg"; do
    xmllint --noout "$f" || fail "xmllint ${f#"$prefix"/}"
  done
else
  skip "xmllint is missing (Debian package libxml2-utils)"
fi

# The type as a desktop sees it: compiled into a MIME database, then asked for by name and content.
if have update-mime-database && have gio; then
  export XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$prefix/share:/usr/share
  if update-mime-database "$prefix/share/mime"; then
    samples=$work/samples
    mkdir "$samples"
    printf 'KPX\0\1\0' >"$samples/set-noext"  # the magic alone
    printf 'hello' >"$samples/named.kpx"       # the name alone
    printf 'hello' >"$samples/NAMED.KPX"       # the name alone, in capitals
    printf 'KPXa' >"$samples/not-index.bin"    # no zero byte: not an index
    for f in set-noext named.kpx NAMED.KPX not-index.bin; do
      got=$(gio info -a standard::content-type "$samples/$f" | sed -n 's/^ *standard::content-type: //p')
      if [ "$f" = not-index.bin ]; then
        [ "$got" != "$mime_type" ] || fail "$f is taken for $mime_type"
      else
        [ "$got" = "$mime_type" ] || fail "$f is $got, not $mime_type"
      fi
    done
  else
    fail "update-mime-database rejects the MIME package"
  fi
  unset XDG_DATA_HOME XDG_DATA_DIRS
else
  skip "update-mime-database or gio is missing: MIME detection not tried (shared-mime-info, libglib2.0-bin)"
fi

# --- icons: real PNGs of the size their folder names
for n in 16 32 48 64 128 256; do
  f=$prefix/share/icons/hicolor/${n}x${n}/apps/$id.png
  [ -f "$f" ] || continue
  sig=$(od -An -tx1 -N8 "$f" | tr -d ' \n')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$f")
  w=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4)) h=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
  if [ "$sig" != 89504e470d0a1a0a ] || [ "$w" -ne "$n" ] || [ "$h" -ne "$n" ]; then
    fail "${n}x${n} icon is not a ${n}x${n} PNG (signature $sig, ${w}x$h)"
  fi
done

[ "$failures" -eq 0 ] && echo "install tree good"
exit $((failures > 0))
