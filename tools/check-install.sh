#!/usr/bin/env bash
# Installs a release build into a temporary prefix the way a new user would
# (no STASHWELL_ROOT, no XDG_DATA_HOME, an empty home), then builds the
# README's SLW32 example against it with pkg-config and runs it: in the
# install's root, outside any root (the locale files beside the library), and
# with those files taken away (it must fail and say why).
#   tools/check-install.sh BUILD-DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
prefix=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$prefix" "$home"' EXIT
# A user's shell, as new: nothing of this machine's roots or home.
fresh() { env -u STASHWELL_ROOT -u XDG_DATA_HOME HOME="$home" "$@"; }

fresh cmake --install "$build" --prefix "$prefix" >"$prefix.install.log" 2>&1 || { cat "$prefix.install.log"; exit 1; }
rm -f "$prefix.install.log"
for f in lib/libSLW32.so lib/libSLW32009.so include/slw32.h lib/pkgconfig/slw32.pc \
         share/stashwell/PROGRAM/keldro share/stashwell/PROGRAM/vtxcfg32 share/stashwell/PROGRAM/libORBEX32.so \
         share/stashwell/PROGRAM/KELDRO/index.html share/stashwell/PROGRAM/VTXCFG32/index.html \
         share/applications/stashwell-keldro.desktop share/applications/stashwell-vtxcfg32.desktop \
         share/stashwell/WINDOWS/SYSTEM/ORBEX.CFG share/stashwell/REGISTRY/HKLM.reg lib/LOCALE.SLL lib/USA.SLL; do
  [ -e "$prefix/$f" ] || { echo "install check: $f is missing"; exit 1; }
done
[ "$(readlink "$prefix/lib/libSLW32.so")" != "" ] || { echo "install check: libSLW32.so is no soname link"; exit 1; }

# The example is the one README.md shows, between its "slw32-example" markers.
example="$prefix/app.c"
sed -n '/<!-- slw32-example -->/,/<!-- \/slw32-example -->/p' README.md | sed '1,2d;$d' | sed '$d' >"$example"
[ -s "$example" ] || { echo "install check: no example in README.md"; exit 1; }
(cd "$prefix" && fresh cc app.c $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" fresh pkg-config --cflags --libs slw32) -o app)
expected="apple < Banana in en_US.WIN1252, > by byte codes"
run_example() {  # what the run is; then the environment and command
  local what=$1; shift
  local rc=0
  output=$(cd "$prefix" && "$@" 2>"$prefix/stderr") || rc=$?
  echo "$what: exit $rc, \"$output\" $(cat "$prefix/stderr")"
  [ "$rc" = 0 ] && [ "$output" = "$expected" ] && [ ! -s "$prefix/stderr" ] ||
    { echo "install check: the example $what printed something else"; exit 1; }
}
# In the install's root, from its registration; and outside any root.
run_example "in the install's root" fresh env STASHWELL_ROOT="$prefix/share/stashwell" "$prefix/app"
run_example "without a root" fresh "$prefix/app"

# A second install changes nothing a user has.
before=$(cd "$prefix/share/stashwell" && find WINDOWS REGISTRY -type f -exec md5sum {} + | sort)
fresh cmake --install "$build" --prefix "$prefix" >/dev/null
after=$(cd "$prefix/share/stashwell" && find WINDOWS REGISTRY -type f -exec md5sum {} + | sort)
[ "$before" = "$after" ] || { echo "install check: a second install changed the root"; exit 1; }

# Without the locale files the example fails, naming the locale it could not
# open and the library's text for why.
rm "$prefix/lib/LOCALE.SLL" "$prefix/lib/USA.SLL"
rc=0
output=$(cd "$prefix" && fresh "$prefix/app" 2>"$prefix/stderr") || rc=$?
echo "without the locale files: exit $rc, \"$output\" $(cat "$prefix/stderr")"
[ "$rc" = 1 ] && [ -z "$output" ] &&
  grep -q "SL_OpenLocale for en_US.WIN1252 failed with status 0x0205: No such locale library." "$prefix/stderr" ||
  { echo "install check: without its locale files the example did not fail as it should"; exit 1; }
echo "install check: passed"
