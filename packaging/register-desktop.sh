#!/usr/bin/env bash
# Registers Mavoli with the desktop: a launcher pointing at the given binary, the icons in the
# hicolor theme, and the handler for mavoli:// links. Running it again gives the same result.
#
# Usage: packaging/register-desktop.sh [--user|--system] /path/to/mavoli
#   --user    (default unless root) installs under $XDG_DATA_HOME (~/.local/share) for this user
#   --system  (default as root) installs under /usr/local/share for every user
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
scope=""
binary=""
for arg in "$@"; do
  case "$arg" in
    --user) scope=user ;;
    --system) scope=system ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    -*) echo "register-desktop: unknown option $arg" >&2; exit 2 ;;
    *) [ -z "$binary" ] || { echo "register-desktop: only one binary path, got '$binary' and '$arg'" >&2; exit 2; }
       binary="$arg" ;;
  esac
done
if [ -z "$binary" ]; then
  echo "usage: register-desktop.sh [--user|--system] /path/to/mavoli" >&2
  exit 2
fi
if [ ! -f "$binary" ] || [ ! -x "$binary" ]; then
  echo "register-desktop: $binary is not an executable file" >&2
  exit 2
fi
binary="$(realpath "$binary")"
# The path goes into the launcher's command line inside double quotes; these characters would
# need escaping rules that desktops apply inconsistently, so such a path is refused.
case "$binary" in
  *[\"\`\$\\]*|*$'\n'*) echo "register-desktop: unsupported character in path $binary" >&2; exit 2 ;;
esac
[ -n "$scope" ] || { [ "$(id -u)" -eq 0 ] && scope=system || scope=user; }

if [ "$scope" = system ]; then
  share=/usr/local/share
else
  share="${XDG_DATA_HOME:-$HOME/.local/share}"
fi
apps="$share/applications"
icons="$share/icons/hicolor"
mkdir -p "$apps"

# The launcher: Exec and TryExec point at the binary; "%" is the field-code marker, so it doubles.
exec_path="${binary//%/%%}"
staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
launcher="$staging/mavoli.desktop"
while IFS= read -r line; do
  case "$line" in
    Exec=*) printf 'Exec="%s" %%u\n' "$exec_path" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/mavoli.desktop" >"$launcher"
printf 'TryExec=%s\n' "$binary" >>"$launcher"
desktop-file-validate "$launcher"
install -m 644 "$launcher" "$apps/mavoli.desktop"

# Icons: SVGs are scalable; each square PNG goes to the folder of its pixel size.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
installed_icons=0
# Flat files and a ready hicolor tree are both accepted; the size comes from the file itself.
while IFS= read -r -d '' icon; do
  case "$icon" in
    *@2x*) ;;  # high-density variants have their own theme folders; the plain sizes suffice
    *.svg)
      install -D -m 644 "$icon" "$icons/scalable/apps/mavoli.svg"
      installed_icons=$((installed_icons + 1)) ;;
    *.png)
      size="$(png_size "$icon")" || { echo "register-desktop: $icon is not a PNG file, skipped" >&2; continue; }
      if [ "${size%x*}" != "${size#*x}" ]; then
        echo "register-desktop: $icon is not square ($size), skipped" >&2
        continue
      fi
      install -D -m 644 "$icon" "$icons/$size/apps/mavoli.png"
      installed_icons=$((installed_icons + 1)) ;;
  esac
done < <(find "$here/icons" -type f \( -name '*.png' -o -name '*.svg' \) -print0 2>/dev/null | sort -z)
if [ "$installed_icons" -eq 0 ]; then
  echo "register-desktop: no icons found in $here/icons; the launcher has no picture" >&2
fi
if [ -f "$icons/index.theme" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t "$icons" || true
fi

# mavoli:// links: the desktop database maps the scheme to the launcher, and the default
# application entry makes this launcher win over any other that claims the scheme.
update-desktop-database -q "$apps"
xdg-mime default mavoli.desktop x-scheme-handler/mavoli
if [ "$scope" = system ]; then
  # xdg-mime writes the calling user's choice; every other user gets it from the shared list.
  mimeapps="$apps/mimeapps.list"
  touch "$mimeapps"
  if ! grep -q '^\[Default Applications\]' "$mimeapps"; then printf '[Default Applications]\n' >>"$mimeapps"; fi
  sed -i '/^x-scheme-handler\/mavoli=/d' "$mimeapps"
  sed -i 's|^\[Default Applications\]$|&\nx-scheme-handler/mavoli=mavoli.desktop|' "$mimeapps"
fi

echo "register-desktop: $apps/mavoli.desktop -> $binary ($scope, $installed_icons icon(s)); handler: $(xdg-mime query default x-scheme-handler/mavoli)"
