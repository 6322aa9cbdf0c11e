# Shared by demo.sh and test.sh: installs what is missing on a Debian machine
# and knows where things are. Source it; it defines functions only.

KIVOFS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "need root to run: $*" >&2; return 1; fi
}

# Installs the Debian packages that are not installed yet.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

ensure_linux_tools() {
  # libfltk1.3-dev: the progress window library draws with FLTK.
  ensure_packages cmake ninja-build g++ libgtest-dev libpugixml-dev libfltk1.3-dev libxext-dev \
    fonts-dejavu-core
}

ensure_test_tools() {
  ensure_linux_tools
  ensure_packages clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine64 wine googletest \
    dpkg-dev xvfb xauth ccache
}

ensure_bench_tools() {
  ensure_linux_tools
  # zlib and zstd are yardsticks of the codec benchmark only.
  ensure_packages libbenchmark-dev zlib1g-dev libzstd-dev pkg-config
  # pigz: the yardstick of whole runs on several threads (bench/threads_bench.sh).
  ensure_packages pigz bc
}

# pugixml for the Windows build comes from Debian's source package.
ensure_pugixml_source() {
  local deps="$KIVOFS_ROOT/build/_deps"
  local found
  found=$(ls -d "$deps"/pugixml-*/src 2>/dev/null | head -n 1 || true)
  if [ -z "$found" ]; then
    if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d; then
      echo "Adding a deb-src entry for Debian's source packages"
      as_root tee /etc/apt/sources.list.d/kivofs-deb-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
      as_root apt-get update -q
    fi
    mkdir -p "$deps"
    (cd "$deps" && apt-get source -q pugixml >/dev/null 2>&1) ||
      (as_root apt-get update -q && cd "$deps" && apt-get source -q pugixml)
    found=$(ls -d "$deps"/pugixml-*/src | head -n 1)
  fi
  PUGIXML_SOURCE=$(dirname "$found")
}

wine_runner() {
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
    [ -n "$candidate" ] && [ -x "$candidate" ] && { echo "$candidate"; return; }
  done
  echo "wine not found" >&2
  return 1
}

build_jobs() { nproc 2>/dev/null || echo 2; }
