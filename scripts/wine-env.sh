# Sourced by the Windows scripts. Sets $wine, the wine program to run Windows
# programs with; start_wine FOLDER makes a wine of our own in FOLDER, afresh
# and headless, with one wineserver kept running until the calling script
# ends.
#
#   . scripts/wine-env.sh; start_wine FOLDER

# wine64 itself: the /usr/bin/wine wrapper warns on every start that the
# 32-bit half is missing, which only the 64-bit programs here never need.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

start_wine() {
    # No display, no debug output, no offer to install Mono or Gecko, and no
    # debugger for the programs that crash on purpose (they end with their
    # exception code all the same).
    export WINEPREFIX="$1"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    unset DISPLAY WAYLAND_DISPLAY
    # wine stores Windows file names in the Unix locale's encoding: a UTF-8 one
    # holds every name (Windows' own ANSI code page stays 1252 with it).
    export LC_ALL=C.UTF-8
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # One wineserver for every program instead of one start of about 3 s each.
    # Its services are started here with their output sent away: started by a
    # test, they would hold CTest's output pipe open, and CTest would wait for
    # ever.
    wineserver -p
    trap 'wineserver -k 2>/dev/null || true' EXIT
    "$wine" wineboot -i >/dev/null 2>&1
    # wine passes no QT_ variables from here on to its programs: they are set in
    # its registry. QtTest writes to the debugger output on Windows unless told;
    # the offscreen platform on Windows reads fonts from a folder, here the
    # DejaVu fonts that the Linux tests use too.
    # The temporary folder is a short one, as on Linux (/tmp): the tests'
    # paths then fit in the boxes of the offscreen screen as they do there.
    # The offscreen screen is a desktop's, 1920 x 1080, as the Linux tests
    # have it (its own 800 x 800 is smaller than the window); the file is
    # named without a drive, whose colon would end the platform's name, and
    # so lies on the drive the tests start on, Z: (the Unix root).
    mkdir -p "$WINEPREFIX/drive_c/temp"
    screen="$WINEPREFIX/offscreen-1920x1080.json"
    printf '%s\n' '{"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}' >"$screen"
    for setting in QT_FORCE_STDERR_LOGGING=1 "QT_QPA_PLATFORM=offscreen:configfile=$screen" \
        'QT_QPA_FONTDIR=Z:\usr\share\fonts\truetype\dejavu' 'TEMP=C:\temp' 'TMP=C:\temp'; do
        "$wine" reg add 'HKCU\Environment' /v "${setting%%=*}" /d "${setting#*=}" /f >/dev/null 2>&1
    done
}
