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
    mkdir -p "$WINEPREFIX/drive_c/temp"
    for setting in QT_FORCE_STDERR_LOGGING=1 QT_QPA_PLATFORM=offscreen \
        'QT_QPA_FONTDIR=Z:\usr\share\fonts\truetype\dejavu' 'TEMP=C:\temp' 'TMP=C:\temp'; do
        "$wine" reg add 'HKCU\Environment' /v "${setting%%=*}" /d "${setting#*=}" /f >/dev/null 2>&1
    done
}
