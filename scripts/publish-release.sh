#!/usr/bin/env bash
# Publishes a desktop release into the local service's releases folder: signs the package with
# minisign, copies it to RELEASES_DIR/packages/ and writes RELEASES_DIR/latest.json, the manifest
# the desktop program's updater reads from SERVICE_URL/api/desktop-updates/latest.json.
#
# Usage: scripts/publish-release.sh [--notes TEXT | --notes-file FILE] [--arch ARCH]
#          VERSION PACKAGE_FILE MINISIGN_SECRET_KEY RELEASES_DIR SERVICE_URL
#   VERSION              three-part release number, e.g. 0.2.13
#   PACKAGE_FILE         the package (.deb, .AppImage or .rpm); its file name is kept and may only
#                        hold letters, digits and . _ + ~ -
#   MINISIGN_SECRET_KEY  minisign secret key file (minisign asks for its password, if it has one)
#   RELEASES_DIR         the service's releases folder (its --releases-dir, default DATA/releases)
#   SERVICE_URL          the service address the desktop program uses, e.g. https://localhost:8443
#   --notes TEXT         release notes shown in the update dialog (default: none)
#   --notes-file FILE    release notes read from FILE
#   --arch ARCH          processor architecture of the package (default: x86_64)
set -euo pipefail

usage() {
  sed -n '6,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

fail() {
  echo "publish-release: $*" >&2
  exit 1
}

notes=""
arch="x86_64"
positional=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --notes) [ "$#" -ge 2 ] || usage; notes="$2"; shift 2 ;;
    --notes-file) [ "$#" -ge 2 ] || usage; [ -r "$2" ] || fail "cannot read $2"; notes="$(cat "$2")"; shift 2 ;;
    --arch) [ "$#" -ge 2 ] || usage; arch="$2"; shift 2 ;;
    -h|--help) usage ;;
    --*) echo "publish-release: unknown option $1" >&2; usage ;;
    *) positional+=("$1"); shift ;;
  esac
done
[ "${#positional[@]}" -eq 5 ] || usage
version="${positional[0]}"
package="${positional[1]}"
secret_key="${positional[2]}"
releases_dir="${positional[3]}"
service_url="${positional[4]%/}"

command -v minisign >/dev/null || fail "minisign is not installed (apt-get install minisign)"
command -v jq >/dev/null || fail "jq is not installed (apt-get install jq)"

[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must look like 1.2.3, not \"$version\""
[ -f "$package" ] || fail "no package file $package"
[ -f "$secret_key" ] || fail "no secret key file $secret_key"
[[ "$arch" =~ ^[a-z0-9_]+$ ]] || fail "--arch must be a plain architecture name such as x86_64"
[[ "$service_url" =~ ^https?://[^[:space:]/]+$ ]] ||
  fail "SERVICE_URL must be a plain address such as https://localhost:8443, not \"$service_url\""

name="$(basename -- "$package")"
# The service serves plain file names only, and the name goes into the URL as it is.
[[ "$name" =~ ^[A-Za-z0-9_+~-][A-Za-z0-9._+~-]*$ ]] ||
  fail "the package file name \"$name\" may only hold letters, digits and . _ + ~ - (and not start with .)"

case "$name" in
  *.deb) kind="deb" ;;
  *.AppImage) kind="appimage" ;;
  *.rpm) kind="rpm" ;;
  *) fail "cannot tell the package kind of $name (expected .deb, .AppImage or .rpm)" ;;
esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Sign the file as it will be served: a copy, so the package cannot change between signing and
# publishing. minisign's default is the prehashed signature the updater verifies.
cp -- "$package" "$work/$name"
minisign -S -s "$secret_key" -m "$work/$name" -x "$work/$name.minisig" \
  -t "Mavoli $version $name" ||
  fail "minisign could not sign $name"
signature="$(base64 -w0 "$work/$name.minisig")"

mkdir -p "$releases_dir/packages"
# Both files appear under their final names only once complete (rename within one folder); the
# package goes first so the manifest never names a file that is not there yet.
cp -- "$work/$name" "$releases_dir/packages/.$name.partial"
mv -f -- "$releases_dir/packages/.$name.partial" "$releases_dir/packages/$name"

url="$service_url/api/desktop-updates/packages/$name"
jq -n \
  --arg version "$version" \
  --arg notes "$notes" \
  --arg pub_date "$(date -u +%Y-%m-%dT%H:%M:%SZ)" \
  --arg kind_key "linux-$arch-$kind" \
  --arg plain_key "linux-$arch" \
  --arg url "$url" \
  --arg signature "$signature" \
  '{version: $version, notes: $notes, pub_date: $pub_date,
    platforms: {($kind_key): {url: $url, signature: $signature},
                ($plain_key): {url: $url, signature: $signature}}}' \
  >"$releases_dir/.latest.json.partial"
mv -f -- "$releases_dir/.latest.json.partial" "$releases_dir/latest.json"

echo "published Mavoli $version: $url"
echo "manifest: $releases_dir/latest.json"
