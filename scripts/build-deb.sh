#!/usr/bin/env bash
# Builds the Debian package of the desktop program: configures BUILD_DIR, builds the host program
# only (it embeds the interface's web build) and packs it with CPack. Prints the package's path.
# Running it again on the same BUILD_DIR rebuilds only what changed; another --version recompiles
# one source file.
#
# Usage: scripts/build-deb.sh [--version X.Y.Z] [--public-key KEY] [--web-build DIR] BUILD_DIR OUT_DIR
#   --version X.Y.Z   release number of the program and the package (default: the project version)
#   --public-key KEY  minisign public key update packages must verify against, as base64 of the
#                     .pub file (required: a package never ships the development key)
#   --web-build DIR   the interface's web build to embed (default: client/build, or what BUILD_DIR
#                     was configured with)
# Env: JOBS (parallel compile jobs, default: number of processors).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  sed -n '7,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

version=""
public_key=""
web_build=""
positional=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --version) [ "$#" -ge 2 ] || usage; version="$2"; shift 2 ;;
    --public-key) [ "$#" -ge 2 ] || usage; public_key="$2"; shift 2 ;;
    --web-build) [ "$#" -ge 2 ] || usage; web_build="$2"; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "build-deb: unknown option $1" >&2; usage ;;
    *) positional+=("$1"); shift ;;
  esac
done
[ "${#positional[@]}" -eq 2 ] || usage
build_dir="${positional[0]}"
out_dir="${positional[1]}"

if [ -n "$version" ] && ! [[ "$version" =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]]; then
  echo "build-deb: --version must be three numbers like 1.2.3, got '$version'" >&2
  exit 2
fi
if [ -z "$public_key" ]; then
  echo "build-deb: --public-key is required: a package never ships the updater's development key" >&2
  exit 2
fi
if ! [[ "$public_key" =~ ^[A-Za-z0-9+/=]*$ ]]; then
  echo "build-deb: --public-key must be base64 text (base64 of the minisign .pub file)" >&2
  exit 2
fi

configure=(-S "$ROOT" -B "$build_dir"
  # Always given, so a folder configured earlier for another release cannot keep its value.
  "-DMAVOLI_VERSION=$version"
  "-DMAVOLI_UPDATER_PUBLIC_KEY=$public_key"
  # CPack's install step must not build every target of the folder first, only the program.
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
[ -z "$web_build" ] || configure+=("-DMAVOLI_CLIENT_BUILD_DIR=$(realpath "$web_build")")
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  configure+=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if command -v ccache >/dev/null 2>&1; then
    configure+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
fi

echo "[build-deb] configuring $build_dir" >&2
cmake "${configure[@]}" >&2
echo "[build-deb] building the host program" >&2
cmake --build "$build_dir" --target mavoli -j"${JOBS:-$(nproc)}" >&2

# CPack leaves its staging tree and the package in its own folder; only the package is handed out.
pack_dir="$build_dir/deb-package"
rm -rf "$pack_dir"
echo "[build-deb] packing" >&2
(cd "$build_dir" && cpack -G DEB -B "$pack_dir" >&2)
packages=("$pack_dir"/mavoli_*.deb)
if [ "${#packages[@]}" -ne 1 ] || [ ! -f "${packages[0]}" ]; then
  echo "build-deb: cpack did not produce one mavoli_*.deb in $pack_dir" >&2
  exit 1
fi
mkdir -p "$out_dir"
package="$(realpath "$out_dir")/$(basename "${packages[0]}")"
cp "${packages[0]}" "$package"
echo "$package"
