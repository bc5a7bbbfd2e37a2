#!/usr/bin/env bash
# The Debian package that `make package` made: its name, control fields and computed
# dependencies, its file list, the tree it unpacks to (checked like the staged install), and an
# install and removal with dpkg in a throw-away root.
#   check_package.sh BUILD-FOLDER PACKAGING-SOURCE-FOLDER
set -euo pipefail
build=$1
source=$2
. "$source/tests/desktop_checks.sh"

shopt -s nullglob
debs=("$build"/zelvora_*_amd64.deb)
[[ ${#debs[@]} -eq 1 ]] || fail "expected one $build/zelvora_<version>_amd64.deb, found ${#debs[@]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[[ $(basename "$deb") == "zelvora_${version}_amd64.deb" ]] || fail "$deb does not carry version $version in its name"
[[ $(dpkg-deb -f "$deb" Package) == zelvora && $(dpkg-deb -f "$deb" Architecture) == amd64 ]] || fail "control fields"

# Dependencies come from the programs' libraries (dpkg-shlibdeps), with versions.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libjpeg62-turbo libpng16-16 libqt6core6 libqt6gui6; do
  [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks a versioned $library: $depends"
done

# Nothing but the installed tree: no build paths, test programs or static libraries.
dpkg-deb -c "$deb" | awk '{print $6}' > "$build/package-files.txt"
grep -v -E '^\./(usr/?|usr/(bin|share)/.*)$' "$build/package-files.txt" && fail "files outside /usr/bin and /usr/share"
grep -E '_tests$|\.a$|/tests?/' "$build/package-files.txt" && fail "test programs or libraries in the package"
for path in usr/bin/zelvora-rgn usr/share/man/man1/zelvora-rgn.1.gz usr/share/mime/packages/zelvora.xml \
            usr/share/icons/hicolor/48x48/apps/zelvora.png; do
  grep -qx "\./$path" "$build/package-files.txt" || fail "$path missing from the package"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/unpacked"
check_desktop_tree "$root/unpacked/usr" "$source"

# Installed and removed by dpkg in an empty root of its own (the libraries it depends on are
# the host's, so dependencies are not checked there).
mkdir -p "$root/sys/var/lib/dpkg/info" "$root/sys/var/lib/dpkg/updates"
touch "$root/sys/var/lib/dpkg/status"
dpkg --root="$root/sys" --force-depends --log=/dev/null -i "$deb" > "$root/dpkg.log" 2>&1 || { cat "$root/dpkg.log"; fail "dpkg -i"; }
[[ $(dpkg --root="$root/sys" -s zelvora | sed -n 's/^Status: //p') == "install ok installed" ]] || fail "dpkg did not install it"
"$root/sys/usr/bin/zelvora-rgn" --help > /dev/null || fail "the installed zelvora-rgn does not run"
dpkg --root="$root/sys" --log=/dev/null -r zelvora > "$root/dpkg.log" 2>&1 || { cat "$root/dpkg.log"; fail "dpkg -r"; }
left=$( [[ ! -d $root/sys/usr ]] || find "$root/sys/usr" -type f | head -5)
[[ -z $left ]] || fail "files left after removal: $left"
echo "package $(basename "$deb"): ok"
