#!/usr/bin/env bash
# Runs the same table of viewer and v10 runs with two builds and compares what each
# wrote: standard output and error, the exit status and every file it made.
# Usage: tools/compare-builds.sh OLD_BUILD NEW_BUILD   (folders holding lorquith and tools/v10/v10)
set -u
old=$(cd "$1" && pwd) new=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# One line a run: a name, then the shell command ($LORQUITH, $V10 and $PRESENT_DUMP are the
# build's programs; the current folder is a copy of objects/ with share/house.obj and an empty
# object file, empty.v10, beside it).
runs() {
  for sample in cube ico octa prism sphere tetra torus; do
    echo "view-gif-$sample|echo $sample.v10 | LORQUITH_DISPLAY=none LORQUITH_FRAMES=40 LORQUITH_RECORD=out/$sample.gif \$LORQUITH"
    echo "view-png-$sample|echo $sample.v10 | LORQUITH_DISPLAY=none LORQUITH_FRAMES=12 LORQUITH_RECORD=out/png-$sample/ \$LORQUITH"
    echo "render-$sample|\$V10 render $sample.v10 --gif out/r-$sample.gif --frames 30"
    echo "render-fades-$sample|\$V10 render $sample.v10 --gif out/rf-$sample.gif --frames 5 --fades"
    echo "info-$sample|\$V10 info $sample.v10"
    echo "export-$sample|\$V10 export $sample.v10 out/$sample.obj"
  done
  echo "render-png|\$V10 render torus.v10 --png out/render-png --frames 6 --scale 2"
  echo "render-png-one|\$V10 render tetra.v10 --png out/png-one --frames 1"
  echo "render-png-aspect|\$V10 render ico.v10 --png out/png-aspect --frames 3 --aspect 4:3"
  echo "render-png-again|\$V10 render cube.v10 --png out/again --frames 5 && \$V10 render cube.v10 --png out/again --frames 2"
  echo "render-one|\$V10 render torus.v10 --gif out/one.gif --frames 1"
  echo "render-default|\$V10 render tetra.v10 --gif out/default.gif"
  # The capacity sample's default length: several batches of frames; then on one core, frame by frame.
  echo "render-default-torus|\$V10 render torus.v10 --gif out/torus.gif"
  echo "render-one-core|taskset -c \$(awk '/^Cpus_allowed_list/ { split(\$2, c, /[-,]/); print c[1] }' /proc/self/status) \$V10 render torus.v10 --gif out/torus-one.gif --fades"
  echo "render-scale|\$V10 render octa.v10 --gif out/scale.gif --frames 5 --scale 3"
  echo "render-stdout|\$V10 render prism.v10 --gif - --frames 8"
  echo "render-empty|\$V10 render empty.v10 --gif out/empty.gif --frames 3"
  echo "render-fades-one|\$V10 render torus.v10 --gif out/fades-one.gif --frames 1 --fades"
  echo "render-fades-stdout|\$V10 render cube.v10 --gif - --frames 3 --fades"
  echo "render-fades-aspect-scale|\$V10 render sphere.v10 --gif out/fas.gif --frames 2 --fades --aspect 4:3 --scale 2"
  echo "render-fades-empty|\$V10 render empty.v10 --gif out/fades-empty.gif --frames 2 --fades"
  echo "view-key-waiting|printf 'tetra.v10\\nxy' | LORQUITH_DISPLAY=none LORQUITH_RECORD=out/keys/ \$LORQUITH"
  echo "view-frames-0|echo cube.v10 | LORQUITH_DISPLAY=none LORQUITH_FRAMES=0 LORQUITH_RECORD=out/zero.gif \$LORQUITH"
  echo "view-pace-off|echo octa.v10 | LORQUITH_DISPLAY=none LORQUITH_PACE=off LORQUITH_FRAMES=20 LORQUITH_RECORD=out/off.gif \$LORQUITH"
  echo "view-empty|echo empty.v10 | LORQUITH_DISPLAY=none LORQUITH_FRAMES=4 LORQUITH_RECORD=out/empty/ \$LORQUITH"
  echo "present-dump-torus|echo torus.v10 | \$PRESENT_DUMP out/dump 12"
  echo "present-dump-missing|echo missing.v10 | \$PRESENT_DUMP out/dump 3"
  echo "view-png-again|for frames in 12 4; do echo cube.v10 | LORQUITH_DISPLAY=none LORQUITH_FRAMES=\$frames LORQUITH_RECORD=out/again \$LORQUITH; echo notes >out/again/notes.txt; done"
  echo "render-png-again-notes|\$V10 render cube.v10 --png out/again --frames 9 && echo notes >out/again/notes.txt && \$V10 render cube.v10 --png out/again --frames 3"
  echo "render-aspect|\$V10 render cube.v10 --gif out/aspect.gif --frames 4 --aspect 4:3"
  echo "convert-house|\$V10 convert house.obj out/house.v10"
  echo "convert-house-opts|\$V10 convert house.obj out/house2.v10 --up z --yaw 30 --crease 20"
  echo "convert-keep|\$V10 convert house.obj out/house3.v10 --keep-size"
  # Meshes that refer to files beside them, and archives (Debian's assimp-testmodels).
  local models=/usr/share/assimp/models
  echo "convert-obj-mtl|\$V10 convert $models/OBJ/spider.obj out/spider.v10"
  echo "convert-gltf-bin|\$V10 convert $models/glTF2/BoxTextured-glTF/BoxTextured.gltf out/box.v10"
  echo "convert-3mf|\$V10 convert $models/3MF/box.3mf out/box3.v10"
  echo "convert-zae|\$V10 convert $models/Collada/duck.zae out/duck.v10"
  echo "convert-smd-missing-anim|\$V10 convert $models/SMD/WusonSMD.smd out/wuson.v10"
  echo "make-torus|\$V10 make torus out/t.v10"
  echo "make-bad|\$V10 make cube out/c.v10 --size 99999999"
  echo "missing-file|echo missing.v10 | LORQUITH_DISPLAY=none LORQUITH_FRAMES=3 \$LORQUITH"
  echo "empty-name|echo | LORQUITH_DISPLAY=none LORQUITH_FRAMES=3 \$LORQUITH"
  echo "end-of-input|LORQUITH_DISPLAY=none LORQUITH_FRAMES=3 \$LORQUITH </dev/null"
  echo "bad-pace|echo cube.v10 | LORQUITH_PACE=slow LORQUITH_DISPLAY=none \$LORQUITH"
  echo "bad-frames|echo cube.v10 | LORQUITH_FRAMES=9223372036854775808 LORQUITH_DISPLAY=none \$LORQUITH"
  echo "bad-frames-sign|echo cube.v10 | LORQUITH_FRAMES=-3 LORQUITH_DISPLAY=none \$LORQUITH"
  echo "bad-pace-controls|echo cube.v10 | LORQUITH_PACE=\$'\\e]0;PWNED\\a\\e[2J' LORQUITH_DISPLAY=none \$LORQUITH"
  echo "bad-pace-long|echo cube.v10 | LORQUITH_PACE=\$(head -c 131000 /dev/zero | tr '\\0' a) LORQUITH_DISPLAY=none \$LORQUITH"
  echo "bad-record-controls|echo cube.v10 | LORQUITH_RECORD=\$'\\e]0;x.p\\eng' LORQUITH_DISPLAY=none \$LORQUITH"
  echo "bad-display|echo cube.v10 | LORQUITH_DISPLAY=tv \$LORQUITH"
  echo "bad-record|echo cube.v10 | LORQUITH_RECORD=shot.png LORQUITH_DISPLAY=none \$LORQUITH"
  echo "record-no-folder|echo cube.v10 | LORQUITH_RECORD=nowhere/run.gif LORQUITH_DISPLAY=none \$LORQUITH"
  echo "no-display|echo cube.v10 | DISPLAY=:1999 LORQUITH_DISPLAY=window LORQUITH_FRAMES=3 \$LORQUITH"
  echo "dir-long-names|for n in 1 2 3 4 5 6; do : >object-\$n-with-a-long-name.v10; done; : >\$(printf 'x%.0s' \$(seq 90)).v10; echo | LORQUITH_DISPLAY=none LORQUITH_FRAMES=3 \$LORQUITH"
  echo "v10-help|\$V10 --help"
  echo "v10-render-help|\$V10 render --help"
  echo "v10-info-missing|\$V10 info nothing.v10"
  echo "v10-bad|\$V10 --frobnicate"
  echo "convert-object|\$V10 convert torus.v10 out/torus2.v10"
  echo "make-unknown|\$V10 make blob out/b.v10"
  for command in "info bad.v10" "export bad.v10 out/bad.obj" "render bad.v10 --gif out/bad.gif" \
      "convert bad.v10 out/bad2.v10"; do
    echo "refused-${command%% *}|printf '\\001\\000' >bad.v10; \$V10 $command"
  done
  echo "v10-convert-help|\$V10 convert --help"
  echo "convert-onto-itself|cp cube.v10 out/self.v10; \$V10 convert out/self.v10 out/self.v10"
  echo "info-full|\$V10 info cube.v10 >/dev/full"
  echo "view-picture-named-v10|printf '\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR' >pic.v10; echo pic.v10 | LORQUITH_DISPLAY=none LORQUITH_FRAMES=3 \$LORQUITH"
  echo "view-mesh-typed|echo house.obj | LORQUITH_DISPLAY=none LORQUITH_FRAMES=3 \$LORQUITH"
  echo "info-picture-and-mesh|printf '\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR' >pic.v10; \$V10 info pic.v10 house.obj"
  echo "convert-onto-a-mesh|cp house.obj out/mesh2.obj; \$V10 convert house.obj out/mesh2.obj"
  echo "convert-onto-a-mesh-forced|cp house.obj out/mesh2.obj; \$V10 convert house.obj out/mesh2.obj --force"
  echo "convert-quiet|\$V10 convert -q house.obj out/quiet.v10"
  echo "convert-picture|printf '\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR' >pic.png; \$V10 convert pic.png out/pic.v10"
  echo "render-gif-named-png|\$V10 render cube.v10 --gif out/out.png --frames 2"
  echo "render-quiet|\$V10 render cube.v10 --gif out/q.gif --frames 2 -q"
  echo "make-over-text|echo notes >out/notes; \$V10 make cube out/notes"
  echo "export-over-text|echo notes >out/notes.txt; \$V10 export cube.v10 out/notes.txt"
  echo "info-long|cp tetra.v10 long.v10; truncate -s 1100000000 long.v10; \$V10 info long.v10"
  echo "v10-nothing|\$V10"
  echo "v10-render-scale|\$V10 render cube.v10 --gif out/s.gif --scale 9"
  echo "v10-convert-no-out|\$V10 convert house.obj"
  echo "name-with-controls|cp cube.v10 \"\$(printf 'a\\033]0;X\\007.v10')\"; \$V10 info a*.v10"
}

run_all() {  # BUILD OUTPUT_FOLDER
  local build=$1 into=$2
  mkdir -p "$into"
  runs | while IFS='|' read -r name command; do
    local here="$work/run"
    rm -rf "$here"; mkdir -p "$here/out"
    cp "$source_dir"/objects/*.v10 "$source_dir"/share/house.obj "$here/"
    printf '\0\0\0\0' >"$here/empty.v10"
    (cd "$here" && LORQUITH="$build/lorquith" V10="$build/tools/v10/v10" PRESENT_DUMP="$build/tests/present_dump" \
       bash -c "$command" >"$here/out/stdout" 2>"$here/out/stderr" </dev/null; echo $? >"$here/out/status")
    (cd "$here/out" && find . -type f | sort | xargs sha256sum) >"$into/$name"
  done
}

run_all "$old" "$work/old"
run_all "$new" "$work/new"
if diff -r "$work/old" "$work/new"; then
  echo "same: $(ls "$work/old" | wc -l) runs wrote the same bytes, messages and statuses"
else
  echo "different"; exit 1
fi
