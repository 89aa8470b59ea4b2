#!/bin/sh
# Checks the Windows installer under wine as a user gets it. msiexec /i
# installs it quietly: Program Files\Zeferon holds the programs and files of
# the package, the Start menu the shortcut, the registry the uninstall entry
# and "Open with Zeferon" for the four GRIB extensions, beside the default
# that another viewer holds. The installed zeferon-convert.exe converts the
# installed sample into the same .nav and XML bytes as Linux's; the installed
# zeferon.exe, started with a GRIB file as "Open with" starts it, works in
# %USERPROFILE%\Zeferon, prepared on that first start. msiexec /x then leaves
# nothing behind in Program Files, the Start menu or the registry keys the
# installer made, and the other viewer keeps its default.
#
#   sh scripts/windows-msi-check.sh [build folder]     (default: build-windows)
#
# After scripts/windows-package.sh; Linux's zeferon-convert and degrib come
# from the Linux build folder ($ZEFERON_LINUX_BUILD, default build).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build-windows}
linux=${ZEFERON_LINUX_BUILD:-build}
msi=$top/$build/zeferon-x64.msi
staged=$top/$build/package/Zeferon
check=$top/$build/msi-check
rm -rf "$check"
mkdir -p "$check/linux/temp" "$check/work/temp" "$check/mail"

fail() {
    echo "windows-msi-check: $*" >&2
    exit 1
}
[ -s "$msi" ] || fail "no $msi: run scripts/windows-package.sh first"

. scripts/wine-env.sh
start_wine "$check/wine"
trap 'kill ${started:-} ${xvfb:-} 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
# A Unix path as wine's Z: drive shows it.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
# A registry value's data (NAME "" for the key's default value), or nothing
# when the key or the value is missing.
value() {
    if [ -n "$2" ]; then set -- "$1" /v "$2"; else set -- "$1" /ve; fi
    "$wine" reg query "$@" 2>/dev/null | tr -d '\r' | sed -n 's/^ .*REG_[A-Z_]* *//p' | grep -vx '(value not set)' || true
}
key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }
classes='HKLM\Software\Classes'
extensions=".grb .grb2 .grib .grib2"
programs="$WINEPREFIX/drive_c/Program Files/Zeferon"
# The shortcut of a per-machine install goes to the Start menu of all users;
# wine's msiexec puts it into the installing user's.
shortcuts="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zeferon.lnk
$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zeferon.lnk"
start_menu_shortcut() { echo "$shortcuts" | while read -r lnk; do [ -f "$lnk" ] && echo "$lnk"; done; }
command_line='"C:\Program Files\Zeferon\zeferon.exe" --desktop "%1"'

# Another GRIB viewer already holds .grib2.
"$wine" reg add "$classes\\.grib2" /ve /d OtherViewer.Grib /f >/dev/null 2>&1

"$wine" msiexec /i "$(windows_path "$msi")" /qn
installed="zeferon.exe zeferon-convert.exe degrib.exe settings.xml sample-natlantic.grb2 README.txt LICENSE.txt"
for name in $installed; do
    cmp "$staged/$name" "$programs/$name" || fail "Program Files\\Zeferon\\$name is not the package's"
done
[ "$(find "$programs" -type f | wc -l)" -eq "$(echo $installed | wc -w)" ] ||
    fail "Program Files\\Zeferon holds more than the package: $(ls "$programs")"
shortcut=$(start_menu_shortcut)
[ -n "$shortcut" ] || fail "no Start menu shortcut"
strings -e l "$shortcut" | grep -qx -- '--desktop' || fail "the Start menu shortcut does not pass --desktop"

uninstall=$("$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | tr -d '\r' |
    while read -r entry; do
        [ "$(value "$entry" DisplayName)" = Zeferon ] && echo "$entry"
    done)
[ -n "$uninstall" ] || fail "no Zeferon in Apps & features"
echo "Apps & features: $(value "$uninstall" DisplayName) $(value "$uninstall" DisplayVersion)," \
    "$(value "$uninstall" Publisher), $(value "$uninstall" UninstallString)"

[ "$(value "$classes\\Zeferon.GribFile\\shell\\open\\command" "")" = "$command_line" ] ||
    fail "GRIB files open with: $(value "$classes\\Zeferon.GribFile\\shell\\open\\command" "")"
[ "$(value "$classes\\Zeferon.GribFile\\shell\\open" "")" = "Open with Zeferon" ] || fail "no verb Open with Zeferon"
for extension in $extensions; do
    key_exists "$classes\\$extension\\OpenWithProgids" &&
        "$wine" reg query "$classes\\$extension\\OpenWithProgids" /v Zeferon.GribFile >/dev/null 2>&1 ||
        fail "$extension files do not offer Zeferon"
done
[ "$(value "$classes\\.grib2" "")" = OtherViewer.Grib ] || fail "the installer took .grib2 from the other viewer"
for extension in .grb .grb2 .grib; do
    [ -z "$(value "$classes\\$extension" "")" ] || fail "the installer made itself the default of $extension"
done

# The installed zeferon-convert.exe, run in a folder of the user's, converts
# the installed sample as Linux's does.
zone=50,-20,40,-5
(cd "$check/work" && "$wine" 'C:\Program Files\Zeferon\zeferon-convert.exe' --zone "$zone" \
    'C:\Program Files\Zeferon\sample-natlantic.grb2' </dev/null)
"$linux/bin/zeferon-convert" --zone "$zone" --folder "$check/linux" "$staged/sample-natlantic.grb2" >/dev/null
count=0
for made in "$check/linux/temp/"*.nav "$check/linux/temp/"*.XML; do
    cmp "$made" "$check/work/temp/$(basename "$made")" ||
        fail "the installed zeferon-convert.exe wrote another $(basename "$made")"
    count=$((count + 1))
done
[ "$count" -eq 2 ] || fail "Linux's zeferon-convert wrote $count result files, not 2"

# A forecast received by mail, opened with Zeferon: the command line of
# "Open with", checked above, with the file for %1. The window needs a
# display: wine's desktop, started headless, starts again on a virtual X
# server, without the tests' offscreen platform in wine's environment.
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$check/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$check/display" ] && break
    sleep 0.1
done
[ -s "$check/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$check/display")"
"$wine" reg delete 'HKCU\Environment' /v QT_QPA_PLATFORM /f >/dev/null 2>&1
wineserver -k
wineserver -w
cp "$staged/sample-natlantic.grb2" "$check/mail/gfs.grb2"
"$wine" 'C:\Program Files\Zeferon\zeferon.exe' --desktop "$(windows_path "$check/mail/gfs.grb2")" \
    >"$check/zeferon.log" 2>&1 </dev/null &
started=$!
home=
window=
for _ in $(seq 600); do
    home=$(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -name Zeferon -type d | head -n 1)
    window=$(xwininfo -root -tree 2>/dev/null | grep '"Zeferon": ("zeferon.exe"' || true)
    [ -n "$home" ] && [ -f "$home/sample-natlantic.grb2" ] && [ -n "$window" ] && break
    kill -0 "$started" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { cat "$check/zeferon.log" >&2; fail "zeferon.exe started with a GRIB file showed no window"; }
[ -n "$home" ] && [ -d "$home/temp" ] || { cat "$check/zeferon.log" >&2; fail "zeferon.exe prepared no %USERPROFILE%\\Zeferon"; }
cmp "$programs/settings.xml" "$home/settings.xml"
cmp "$programs/sample-natlantic.grb2" "$home/sample-natlantic.grb2"
# StepA has read the file by now; the picture is kept for a look.
sleep 5
kill -0 "$started" 2>/dev/null || { cat "$check/zeferon.log" >&2; fail "zeferon.exe ended after its start with a file"; }
import -window root "$check/zeferon-with-file.png"
kill "$started"
wait "$started" 2>/dev/null || true
started=
echo "zeferon.exe started with a GRIB file shows its window and works in %USERPROFILE%\\Zeferon" \
    "(the screen: $check/zeferon-with-file.png)"

"$wine" msiexec /x "$(windows_path "$msi")" /qn
[ ! -e "$programs" ] || fail "msiexec /x left Program Files\\Zeferon: $(ls -A "$programs")"
[ -z "$(start_menu_shortcut)" ] || fail "msiexec /x left the Start menu shortcut"
for key in "$classes\\Zeferon.GribFile" "$classes\\Applications\\zeferon.exe" 'HKLM\Software\Zeferon' "$uninstall"; do
    ! key_exists "$key" || fail "msiexec /x left $key"
done
! "$wine" reg query 'HKLM\Software\RegisteredApplications' /v Zeferon >/dev/null 2>&1 ||
    fail "msiexec /x left Zeferon among the registered applications"
# The keys of the extensions that had none before go, and .grib2 keeps the
# other viewer's default alone.
for key in "$classes\\.grb" "$classes\\.grb2" "$classes\\.grib" "$classes\\.grib2\\OpenWithProgids"; do
    ! key_exists "$key" || fail "msiexec /x left $key"
done
[ "$(value "$classes\\.grib2" "")" = OtherViewer.Grib ] || fail "msiexec /x took .grib2 from the other viewer"
# The user's own working folder stays, as documents do.
[ -f "$home/settings.xml" ] || fail "msiexec /x removed the user's %USERPROFILE%\\Zeferon"
echo "windows-msi-check: installed, converted as Linux does, started with a file, uninstalled cleanly" \
    "($(stat -c %s "$msi") bytes)"
