#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages PLOVA needs to build, test and run; skips those already present.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl1-mesa-dev
  libsodium-dev
  libssl-dev              # OpenSSL's libcrypto: SHA-256 of the pieces (the SHA-256 list)
  par2                    # par2cmdline: the recovery files of a set (split --recovery, repair)
  googletest libgtest-dev libbenchmark-dev
  fonts-noto-cjk          # the window's Chinese texts; Noto Sans Mono CJK TC for the report
  qt6-translations-l10n   # Qt's own texts (standard buttons, file dialogs) in Traditional Chinese
  qt6-l10n-tools          # lupdate, lrelease, lconvert: the window's English catalogue
  gettext                 # xgettext, msgfmt: the engines' and the console's English catalogue
  dpkg-dev  # dpkg-shlibdeps, for the .deb's dependencies
  # what the install test checks the installed files with
  desktop-file-utils appstream libxml2-utils shared-mime-info libglib2.0-bin groff-base
  lintian   # what the package test checks the .deb files with
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
