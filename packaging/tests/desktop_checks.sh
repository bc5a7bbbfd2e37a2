# Checks shared by the staged install and the package test: what a desktop user's system gets
# from an installed tree. Sourced; check_desktop_tree ROOT (the tree's /usr) SOURCE-DIR.

fail() { echo "FAIL: $*" >&2; exit 1; }

check_desktop_tree() {
  local root=$1 source=$2 work
  work=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" RETURN

  for program in zelvora-rgn zelvora-fetch zelvora-shape-demo; do
    [[ -x $root/bin/$program ]] || fail "bin/$program missing"
    gzip -t "$root/share/man/man1/$program.1.gz" || fail "man page of $program missing or damaged"
    "$root/bin/$program" --help > "$work/help" || fail "$program --help failed"
    grep -q "$program" "$work/help" || fail "$program --help does not name the program"
  done

  for size in 16 24 32 48 64 128 256; do
    local icon=$root/share/icons/hicolor/${size}x$size/apps/zelvora.png
    [[ $(identify -format '%wx%h' "$icon" 2>/dev/null) == "${size}x$size" ]] || fail "icon $icon is not ${size}x$size"
  done
  [[ -f $root/share/icons/hicolor/scalable/apps/zelvora.svg ]] || fail "scalable icon missing"

  # The desktop entry is installed with the GUI; its source is checked either way.
  if [[ -x $root/bin/zelvora ]]; then
    desktop-file-validate "$root/share/applications/zelvora.desktop" || fail "desktop entry not valid"
  else
    [[ ! -e $root/share/applications/zelvora.desktop ]] || fail "desktop entry installed without the program it starts"
    desktop-file-validate "$source/zelvora.desktop" || fail "desktop entry not valid"
  fi

  # Region files by name and, without the extension, by the header's magic, seen through the
  # installed MIME database only (no desktop environment's own tools).
  cp -r "$root/share/mime" "$work/mime"
  update-mime-database "$work/mime" > "$work/update.log" 2>&1 || { cat "$work/update.log"; fail "update-mime-database refused the MIME entry"; }
  printf '\x20\0\0\0\x01\0\0\0\x01\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0\x02\0\0\0\x02\0\0\0\0\0\0\0\0\0\0\0\x02\0\0\0\x02\0\0\0' > "$work/shape.rgn"
  cp "$work/shape.rgn" "$work/shape-without-extension"
  printf 'not a region' > "$work/notes.txt"
  local type
  for pair in "shape.rgn application/x-zelvora-region" "shape-without-extension application/x-zelvora-region"; do
    set -- $pair
    type=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
               XDG_DATA_DIRS="$work" XDG_DATA_HOME="$work/home" xdg-mime query filetype "$work/$1")
    [[ $type == "$2" ]] || fail "xdg-mime says $1 is '$type', not $2"
  done
}
