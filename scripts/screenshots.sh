#!/bin/sh
# Screenshots of the kit under Xvfb: a confirmation dialog, the calculator
# pop-up, a page of figures and table, and the notices; then the application
# frame: the redirection page, the unknown-route page and a main screen with
# its sidebar and top bar (owner, and a sub-user with refused entries), and a
# pushed page under its dark header bar. Needs xvfb-run and
# ImageMagick's import; the demo program is built in the given build folder.
#   scripts/screenshots.sh [build-folder] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/../build-shell}
out=${2:-$build/screenshots}
mkdir -p "$out"
cmake --build "$build" --target kit_demo frame_demo >/dev/null
demo="$build/bin/kit_demo"
for mode in page dialog calculator toast; do
    xvfb-run -a -s "-screen 0 1366x820x24" sh -c "
        '$demo' $mode &
        pid=\$!
        sleep 3
        import -window root '$out/$mode.png'
        kill \$pid
    "
    echo "$out/$mode.png"
done
frame="$build/bin/frame_demo"
for mode in redirection unknown frame frame-subuser form; do
    xvfb-run -a -s "-screen 0 1366x820x24" sh -c "
        '$frame' $mode &
        pid=\$!
        sleep 3
        import -window root '$out/$mode.png'
        kill \$pid
    "
    echo "$out/$mode.png"
done
