#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages of the build tree with cpack and checks them: two packages, what
# each holds and needs (plova-cli neither Qt Widgets nor the CJK fonts), the maintainer field,
# and lintian with no error and no warning.
# usage: package_test.sh CPACK BUILD_DIR VERSION GUI(ON|OFF)
set -uo pipefail
cpack=$1 build=$2 version=$3 gui=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() { echo "SKIP: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }

if ! have dpkg-deb; then
  skip "dpkg-deb is missing: no packages made"
  exit 0
fi
# gzip rather than the default xz: the same packages, made in a fraction of the time.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
cli_deb=$work/plova-cli_${version}_$arch.deb
gui_deb=$work/plova_${version}_$arch.deb
debs=("$cli_deb")
[ "$gui" = ON ] && debs+=("$gui_deb")
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { fail "no ${deb#"$work"/}: $(ls "$work")"; exit 1; }
done

field() { dpkg-deb -f "$1" "$2"; }
files() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$' | sort; }

# --- plova-cli: the console alone, needing no window system
[ "$(field "$cli_deb" Package)" = plova-cli ] || fail "the console package is named '$(field "$cli_deb" Package)'"
depends=$(field "$cli_deb" Depends)
case $depends in *libqt6widgets* | *fonts-noto-cjk* | *libqt6gui*) fail "plova-cli depends on '$depends'" ;; esac
diff -u <(printf '%s\n' /usr/bin/plova-cli /usr/share/bash-completion/completions/plova-cli \
  /usr/share/doc/plova-cli/changelog.gz /usr/share/doc/plova-cli/copyright \
  /usr/share/locale/en/LC_MESSAGES/plova-cli.mo /usr/share/man/man1/plova-cli.1.gz) <(files "$cli_deb") || fail "plova-cli holds other files than these"

# --- plova: the window, with its fonts
if [ "$gui" = ON ]; then
  [ "$(field "$gui_deb" Package)" = plova ] || fail "the window's package is named '$(field "$gui_deb" Package)'"
  case $(field "$gui_deb" Depends) in *fonts-noto-cjk*) ;; *) fail "plova does not depend on fonts-noto-cjk" ;; esac
  for f in /usr/bin/plova /usr/share/locale/en/LC_MESSAGES/plova.mo /usr/share/plova/translations/plova_en.qm; do
    files "$gui_deb" | grep -qx "$f" || fail "plova does not hold $f"
  done
  if files "$gui_deb" | grep -q plova-cli; then fail "plova holds plova-cli's files: $(files "$gui_deb" | grep plova-cli)"; fi
fi

# --- the maintainer comes from PLOVA_PACKAGE_CONTACT
maintainer=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
for deb in "${debs[@]}"; do
  [ "$(field "$deb" Maintainer)" = "$maintainer" ] || fail "${deb##*/}: Maintainer '$(field "$deb" Maintainer)'"
done

# --- lintian: no error, no warning (information and pedantic tags are allowed)
if have lintian; then
  for deb in "${debs[@]}"; do
    if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
      cat "$work/lintian.log"
      fail "lintian ${deb##*/}"
    fi
  done
else
  skip "lintian is missing (Debian package lintian): the packages were not linted"
fi

[ "$failures" -eq 0 ] && echo "packages good"
exit $((failures > 0))
