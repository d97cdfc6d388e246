#!/usr/bin/env bash
# The Windows program's libraries, cross-built with mingw-w64 from Debian's own sources:
#   libsodium and brotli from their Debian source packages (fetched with `apt-get source` under
#   a private APT configuration, so the system's sources are left alone), googletest from the
#   installed `googletest` package's sources, nlohmann-json as headers from
#   `nlohmann-json3-dev`.
# Each library is built once into a cache folder named after its package version and the
# toolchain file's checksum; a later run finds it and only prints the prefix.
#
# Usage: tools/windows/deps.sh PREFIX_LINK
#   PREFIX_LINK becomes a symbolic link to the cache's install prefix (include/, lib/).
# The cache is $ZAQPOP_WINDOWS_DEPS_CACHE, by default ~/.cache/zaqpop/windows-deps.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
link="${1:?usage: deps.sh PREFIX_LINK}"
toolchain="$root/tools/windows/mingw-w64-x86_64.cmake"
cache="${ZAQPOP_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zaqpop/windows-deps}"
host=x86_64-w64-mingw32
mkdir -p "$cache"

installed_version() { dpkg-query -W -f='${Version}' "$1"; }

# The library versions follow the build machine's own packages, so the Windows program carries
# the same code as the Linux one.
sodium_version="$(installed_version libsodium-dev)"
brotli_version="$(installed_version libbrotli-dev)"
gtest_version="$(installed_version googletest)"
json_version="$(installed_version nlohmann-json3-dev)"
tool_sum="$(cat "$toolchain" | sha256sum | cut -c1-12)"
gcc_version="$($host-gcc-posix -dumpversion)"
key="sodium-${sodium_version}_brotli-${brotli_version}_gtest-${gtest_version}_json-${json_version}_gcc-${gcc_version}_${tool_sum}"
key="${key//[:+~]/_}"
prefix="$cache/$key"

if [ ! -f "$prefix/.complete" ]; then
  work="$cache/work-$key"
  # A library finished before an interrupted run is kept (its stamp file says so).
  rm -rf "$work"
  mkdir -p "$work" "$prefix"
  jobs="${ZAQPOP_JOBS:-2}"

  # --- A private APT configuration with the distribution's source lines --------------------
  apt="$work/apt"
  mkdir -p "$apt/state/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
  . /etc/os-release
  {
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME main"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME-updates main"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $VERSION_CODENAME-security main"
  } >"$apt/sources.list"
  cat >"$apt/apt.conf" <<CONF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/parts";
Dir::State "$apt/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt/cache";
Debug::NoLocking "true";
CONF
  export APT_CONFIG="$apt/apt.conf"
  echo "windows deps: reading Debian's source index" >&2
  apt-get update -qq -o APT::Get::List-Cleanup=0 >&2

  # The source of the installed version; when the archive no longer offers it (the security
  # archive keeps only the newest), the newest source of the same upstream release, said aloud
  # and recorded in sources.txt.
  fetch_source() {  # package version folder
    local version="$2"
    if ! (cd "$work" && apt-get source -qq --only-source "$1=$version" >"$work/$1.fetch.log" 2>&1); then
      local upstream="${version%-*}" other
      other=$(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | grep -F "$upstream-" | grep -vxF "$version" |
              sort -V | tail -n1)
      if [ -z "$other" ] || [ "$other" = "$version" ]; then
        cat "$work/$1.fetch.log" >&2
        echo "windows deps: the source of $1 $version cannot be fetched" >&2
        exit 1
      fi
      echo "windows deps: the source of $1 $version is not offered; building $other" >&2
      version="$other"
      (cd "$work" && apt-get source -qq --only-source "$1=$version" >&2)
    fi
    echo "$1 $version (installed: $2)" >>"$prefix/sources.txt"
    local dir
    dir="$(find "$work" -maxdepth 1 -type d -name "$1-*" | head -n1)"
    [ -n "$dir" ] || { echo "windows deps: no source of $1 $2" >&2; exit 1; }
    mv "$dir" "$work/$3"
  }

  # --- libsodium: autotools, static, no tests ---------------------------------------------
  if [ ! -f "$prefix/.sodium" ]; then
  echo "windows deps: libsodium $sodium_version" >&2
  fetch_source libsodium "$sodium_version" sodium
  (
    cd "$work/sodium"
    autoreconf -fi >/dev/null 2>&1
    ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking CC=$host-gcc-posix AR=$host-gcc-ar-posix \
      RANLIB=$host-gcc-ranlib-posix >&2
    make -s -j"$jobs" >&2
    make -s install >&2
  )
  touch "$prefix/.sodium"
  fi

  # --- brotli: its CMake build, static libraries only ---------------------------------------
  echo "windows deps: brotli $brotli_version" >&2
  fetch_source brotli "$brotli_version" brotli
  cmake -S "$work/brotli" -B "$work/brotli-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DBROTLI_DISABLE_TESTS=ON >/dev/null
  cmake --build "$work/brotli-build" -j"$jobs" >/dev/null
  cmake --install "$work/brotli-build" >/dev/null

  # --- googletest: the sources Debian installs under /usr/src -------------------------------
  echo "windows deps: googletest $gtest_version" >&2
  cmake -S /usr/src/googletest -B "$work/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$work/gtest-build" -j"$jobs" >/dev/null
  cmake --install "$work/gtest-build" >/dev/null

  # --- nlohmann-json: headers only, in a folder that holds nothing else ---------------------
  mkdir -p "$prefix/include"
  cp -r /usr/include/nlohmann "$prefix/include/"

  rm -rf "$work"
  touch "$prefix/.complete"
fi

ln -sfn "$prefix" "$link"
echo "$prefix"
