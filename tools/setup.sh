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

ensure_release_tools() {
  ensure_linux_tools
  # dpkg-dev: dpkg-shlibdeps works out the package's dependencies.
  ensure_packages g++-mingw-w64-x86-64-posix dpkg-dev lintian gzip ccache
}

ensure_bench_tools() {
  ensure_linux_tools
  # zlib, zstd and pigz are yardsticks of the benchmarks only; gnuplot draws
  # the codec chart, bc does the arithmetic of bench/threads_bench.sh.
  ensure_packages libbenchmark-dev zlib1g-dev libzstd-dev pkg-config pigz gnuplot-nox bc
}

# The machine's binary entries of Debian's own archive, as "file:number"
# (stanza number in a .sources file, line number in a one-line list).
debian_binary_entries() {
  apt-get indextargets 'Identifier: Packages' 'Target-Of: deb' 'Origin: Debian' \
    --format '$(SOURCESENTRY)' | sort -u
}

# Prints a deb-src entry for a binary entry "file:number": the same URIs,
# suites, components and options, in the form of its file.
source_entry_of() {
  local file=${1%:*} number=${1##*:}
  case $file in
    *.sources)
      # Stanzas are separated by blank lines; comment lines do not count.
      awk -v RS= -v want="$number" '{
          text = ""; n = split($0, lines, "\n")
          for (i = 1; i <= n; i++) if (lines[i] !~ /^#/) text = text lines[i] "\n"
          if (text != "" && ++count == want) {
            sub(/^Types:[^\n]*/, "Types: deb-src", text); gsub(/\nTypes:[^\n]*/, "\nTypes: deb-src", text)
            printf "%s\n", text
          }
        }' "$file" ;;
    *) sed -n "${number}s/^[[:space:]]*deb[[:space:]]/deb-src /p" "$file" ;;
  esac
}

# Adds deb-src entries for Debian's archive, taken from the machine's own
# configured binary entries, unless source entries are configured already.
ensure_debian_source_entries() {
  grep -qs '^Types:.*deb-src\|^[[:space:]]*deb-src' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources && return 0
  local entries
  entries=$(debian_binary_entries)
  if [ -z "$entries" ]; then  # release files not downloaded yet
    as_root apt-get update -q
    entries=$(debian_binary_entries)
  fi
  [ -n "$entries" ] || { echo "no Debian package source is configured" >&2; return 1; }
  echo "Adding deb-src entries beside the configured Debian sources"
  local stanzas="" lines="" entry
  for entry in $entries; do
    case ${entry%:*} in
      *.sources) stanzas+="$(source_entry_of "$entry")"$'\n\n' ;;
      *) lines+="$(source_entry_of "$entry")"$'\n' ;;
    esac
  done
  [ -z "$stanzas" ] || printf '%s' "$stanzas" | as_root tee /etc/apt/sources.list.d/kivofs-deb-src.sources >/dev/null
  [ -z "$lines" ] || printf '%s' "$lines" | as_root tee /etc/apt/sources.list.d/kivofs-deb-src.list >/dev/null
  as_root apt-get update -q
}

# pugixml for the Windows build comes from Debian's source package.
ensure_pugixml_source() {
  local deps="$KIVOFS_ROOT/build/_deps"
  local found
  found=$(ls -d "$deps"/pugixml-*/src 2>/dev/null | head -n 1 || true)
  if [ -z "$found" ]; then
    ensure_debian_source_entries
    mkdir -p "$deps"
    (cd "$deps" && apt-get source -q pugixml >/dev/null 2>&1) ||
      (as_root apt-get update -q && cd "$deps" && apt-get source -q pugixml)
    found=$(ls -d "$deps"/pugixml-*/src | head -n 1)
  fi
  PUGIXML_SOURCE=$(dirname "$found")
}

# configure_windows DIR [CMAKE ARGS...]: configures the MinGW-w64 cross build
# (Release, pugixml from Debian's source package) in DIR.
configure_windows() {
  local dir=$1
  shift
  ensure_pugixml_source
  cmake -S "$KIVOFS_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$KIVOFS_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DKIVOFS_PUGIXML_SOURCE="$PUGIXML_SOURCE" "$@" >/dev/null
}

wine_runner() {
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
    [ -n "$candidate" ] && [ -x "$candidate" ] && { echo "$candidate"; return; }
  done
  echo "wine not found" >&2
  return 1
}

build_jobs() { nproc 2>/dev/null || echo 2; }
