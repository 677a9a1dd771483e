#!/usr/bin/env bash
# The demo: what op_kq_veltin5 tells the host about itself, and a render pass prepared from a
# hand-made tracking data file (settings, four tracks, smoothed paths) and then released.
# Usage: demo/run.sh BUILD_FOLDER. Results go to out/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
# A clip given as CLIP=file is named from where make was started.
clip="${CLIP:-}"
if [ -n "$clip" ]; then
    clip="$(realpath -- "$clip")"
fi
cd "$root"
# Every run starts from an empty home folder, so the dialog finds no earlier tracking.
rm -rf out/home
mkdir -p out/demo

echo "== operator description (out/operator_info.txt)"
"$build/kvhost" info "$build/op_kq_veltin5.so" | tee out/operator_info.txt

# A version-1 tracking data file as the settings dialog would leave it for a clip effect of
# ten frames: four 100 x 100 areas, smoothing level 2, ten tracked rectangles per area drifting
# right and down with a one-pixel jitter, insert clip 5 and the four insert corners.
perl -e '
    my @areas = ([190, 142], [430, 142], [190, 334], [430, 334]);
    my $data = pack("V4", 1, 0, 0, 10);
    $data .= pack("s<4", @$_, 100, 100) for @areas;
    $data .= pack("V", 2);
    for my $k (0 .. 3) {
        $data .= pack("V", 10);
        for my $i (0 .. 9) {
            my ($x, $y) = ($areas[$k][0] + 3 * $i + ($i % 2), $areas[$k][1] + 2 * $i);
            $data .= pack("d<4", $x, $y, 100, 100);
        }
    }
    $data .= pack("V", 5);
    $data .= pack("s<2", $_->[0] + 50, $_->[1] + 50) for @areas;
    $data .= pack("l<2", 0, 0);
    print $data;
' > out/demo/hand_made.vl5

echo "== render pass prepared and released (out/prepare.txt)"
"$build/kvhost" run demo/prepare.kvs | tee out/prepare.txt

# The settings dialog analyses the four markers of a generated clip (or of CLIP=file), picks the
# insert clip and moves a corner; screenshots of both steps and of the analysis, then a render.
# A clip file brings its own frame size (the project's) and frame rate (the video's).
echo "== op_kq_veltin5 end to end (out/veltin5_*.png, out/veltin5.avi, out/veltin5.txt)"
if [ -n "$clip" ]; then
    quoted="${clip//\\/\\\\}"
    quoted="\"${quoted//\"/\\\"}\""
    while IFS= read -r line; do
        case "$line" in
        "project "*) printf 'project %s\n' "$quoted" ;;
        "clip 1 gen:markers"*) printf 'clip 1 %s%s\n' "$quoted" "${line#clip 1 gen:markers}" ;;
        *) printf '%s\n' "$line" ;;
        esac
    done < demo/veltin5.kvs > out/demo/veltin5.kvs
else
    cp demo/veltin5.kvs out/demo/veltin5.kvs
fi
"$build/kvhost" run out/demo/veltin5.kvs | tee out/veltin5.txt
