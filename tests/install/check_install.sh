#!/usr/bin/env bash
# check_install.sh BUILD_DIR [CMAKE]: installs BUILD_DIR with DESTDIR into a
# temporary prefix, moves the installed tree elsewhere and checks that it
# works from there: the installed tesbatch renders an installed example, the
# data and the render's effects plugin are installed beside the programs, the
# desktop entry, metainfo, file type, man pages and completion are valid, and
# no settings file is written.
set -euo pipefail

build=$1
cmake=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app=org.tessarand.Tessarand

fail() {
  echo "install check: $*" >&2
  exit 1
}

DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /opt/tessarand >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
[ -x "$work/stage/opt/tessarand/bin/tesbatch" ] || fail "DESTDIR was not honoured"
# Moved to a place whose path has a blank in it.
mv "$work/stage/opt/tessarand" "$work/moved tree"
root="$work/moved tree"

for f in bin/tessar bin/teshelp bin/tesbatch lib/tessarand/tessar-sends.so \
  share/tessarand/keyinton.asc share/tessarand/help/tqf4.htm share/tessarand/tessar.ini.example \
  share/applications/$app.desktop share/metainfo/$app.metainfo.xml share/mime/packages/tessarand.xml \
  share/icons/hicolor/scalable/apps/$app.svg share/icons/hicolor/48x48/apps/$app.png \
  share/icons/hicolor/256x256/apps/$app.png share/icons/hicolor/scalable/mimetypes/application-x-tessarand-network.svg \
  share/man/man1/tessar.1 share/man/man1/teshelp.1 share/man/man1/tesbatch.1 \
  share/bash-completion/completions/tesbatch share/doc/tessarand/examples/01-melody.net; do
  [ -f "$root/$f" ] || fail "not installed: $f"
done

# A clean environment: no settings, no data folder named, no display; only
# a sanitizer build's options pass.
mkdir "$work/home" "$work/config" "$work/run"
clean_env=(PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config")
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  [ -z "${!v:-}" ] || clean_env+=("$v=${!v}")
done
run() { (cd "$work/run" && env -i "${clean_env[@]}" "$@"); }

example="$root/share/doc/tessarand/examples/01-melody.net"
run "$root/bin/tesbatch" "$example" --wav melody.wav --midi melody.mid 2>"$work/render.err" ||
  { cat "$work/render.err" >&2; fail "the installed tesbatch could not render $example"; }
[ ! -s "$work/render.err" ] || { cat "$work/render.err" >&2; fail "the render said something"; }
[ "$(head -c 4 "$work/run/melody.wav")" = RIFF ] || fail "melody.wav is no WAV file"
[ "$(head -c 4 "$work/run/melody.mid")" = MThd ] || fail "melody.mid is no MIDI file"
[ "$(stat -c %s "$work/run/melody.wav")" -gt 100000 ] || fail "melody.wav is too short"

# The choice files come from the moved tree: without one, the message names
# its place there.
mv "$root/share/tessarand/keyinton.asc" "$work/"
run "$root/bin/tesbatch" "$example" --midi again.mid 2>"$work/missing.err" || true
grep -qF "$root/share/tessarand/keyinton.asc" "$work/missing.err" ||
  { cat "$work/missing.err" >&2; fail "the data was not looked for beside the programs"; }
mv "$work/keyinton.asc" "$root/share/tessarand/"

for program in tessar teshelp tesbatch; do
  [ "$(run "$root/bin/$program" --version)" = "$program $(sed -n 's/^.*<release version="\([^"]*\)".*$/\1/p' \
    "$root/share/metainfo/$app.metainfo.xml")" ] || fail "$program --version"
done
[ -z "$(ls -A "$work/config")" ] || fail "a program wrote into the settings folder: $(ls -A "$work/config")"

desktop-file-validate "$root/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/share/metainfo/$app.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }

# The file type is recognised by the first line.
update-mime-database "$root/share/mime" || fail "update-mime-database"
grep -q 'application/x-tessarand-network' "$root/share/mime/magic" 2>/dev/null ||
  grep -qa 'x-tessarand-network' "$root/share/mime/magic" || fail "no magic for the network type"

if command -v groff >/dev/null; then
  for page in tessar teshelp tesbatch; do
    warnings=$(groff -man -Tutf8 -ww -z "$root/share/man/man1/$page.1" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  done
fi

# The completion offers the program's own options and file names after them.
completion=$(cd "$work/run" && bash -c '
  source "$1"
  COMP_WORDS=("$2" --so); COMP_CWORD=1; _tesbatch; printf "%s\n" "${COMPREPLY[@]}"
  COMP_WORDS=("$2" x.net --wav mel); COMP_CWORD=3; _tesbatch; printf "%s\n" "${COMPREPLY[@]}"
  ' completion "$root/share/bash-completion/completions/tesbatch" "$root/bin/tesbatch")
[ "$completion" = $'--soundfont\nmelody.mid\nmelody.wav' ] || fail "completion gave: $completion"

echo "install check: the moved installation works"
