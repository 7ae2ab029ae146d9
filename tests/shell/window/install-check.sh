#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that a Linux desktop finds what it
# needs: both programs, a valid desktop entry, the application and tray icons, the profile
# file type and the licence texts.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install-check: $*" >&2; exit 1; }
for file in bin/kelvra bin/kelvra-system; do
  [ -x "$prefix/$file" ] || fail "$file is missing or not executable"
done
# The probe child is the executable's own: it answers an empty request with its usage status
# (64) without the program module.
status=0
"$prefix/bin/kelvra" --kelvra-encrypted-profile-probe-v1 </dev/null >/dev/null 2>&1 || status=$?
[ "$status" = 64 ] || fail "the installed probe child ends with $status"
# Any other launch finds the program module where it was installed: given a display platform
# that does not exist, it is the module's Qt application that refuses to start, and says so.
module=$(find "$prefix" -name kelvra-program.so)
[ -n "$module" ] || fail "the program module is missing"
status=0
message=$(KELVRA_HOME="$prefix/home" QT_QPA_PLATFORM=kelvra-none "$prefix/bin/kelvra" </dev/null 2>&1 >/dev/null) || status=$?
grep -q 'no Qt platform plugin could be initialized' <<<"$message" || fail "the installed program does not load its module (status $status): $message"
# Without the module the launch says why and ends with 1.
lonely=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-lonely-XXXXXX")
trap 'rm -rf "$prefix" "$lonely"' EXIT
cp "$prefix/bin/kelvra" "$lonely/"
status=0
message=$("$lonely/kelvra" </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" = 1 ] || fail "a launch without its module ended with $status"
grep -q 'Kelvra cannot load its program: kelvra-program.so not found' <<<"$message" || fail "a launch without its module does not say why: $message"
entry=$prefix/share/applications/com.holvrenta.kelvra.desktop
[ -f "$entry" ] || fail "the desktop entry is missing"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=kelvra %U' "$entry" || fail "the entry does not start kelvra with the links it is given"
grep -qx 'Exec=kelvra --engine-window' "$entry" || fail "the engine window action is missing"
grep -q '^MimeType=.*x-scheme-handler/kelvra;' "$entry" || fail "the kelvra:// link handler is missing"
grep -q '^MimeType=.*application/x-kelvra-profile;' "$entry" || fail "the profile file type is missing from the entry"
icon=$prefix/share/icons/hicolor/scalable/apps/com.holvrenta.kelvra.svg
[ -f "$icon" ] || fail "the application icon is missing"
grep -q '<svg' "$icon" || fail "the icon is not an SVG"
symbolic=$prefix/share/icons/hicolor/symbolic/apps/com.holvrenta.kelvra-symbolic.svg
[ -f "$symbolic" ] || fail "the tray's symbolic icon is missing"
grep -q '<svg' "$symbolic" || fail "the tray's symbolic icon is not an SVG"
mime=$prefix/share/mime/packages/com.holvrenta.kelvra.xml
[ -f "$mime" ] || fail "the profile file type is missing"
# The MIME database builds from it, and knows the type with its file name pattern.
update-mime-database "$prefix/share/mime" || fail "the profile file type does not build into a MIME database"
grep -q 'application/x-kelvra-profile:\*\.bpf' "$prefix/share/mime/globs" || fail "the profile file pattern is missing"
for text in COPYING-GPL-3.0.txt THIRD-PARTY-NOTICES.txt; do
  [ -s "$prefix/share/doc/kelvra/$text" ] || fail "the licence text $text is missing"
done
grep -q 'GNU GENERAL PUBLIC LICENSE' "$prefix/share/doc/kelvra/COPYING-GPL-3.0.txt" || fail "COPYING-GPL-3.0.txt is not the GPL"
grep -q 'Debian package libqt6core6' "$prefix/share/doc/kelvra/THIRD-PARTY-NOTICES.txt" || fail "the notices lack Qt"
echo "install-check: all in place under $prefix"
