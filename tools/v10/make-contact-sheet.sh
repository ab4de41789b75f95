#!/bin/sh
# Frame 0 of real meshes from Debian's assimp-testmodels, converted and rendered by
# a built v10, in one picture, FOLDER/contact-sheet.png: make-contact-sheet.sh [V10] [FOLDER]
# (by default the build's v10, and the build folder: the picture is made, not kept).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)/build
v10=${1:-$build/tools/v10/v10}
folder=${2:-$build}
mkdir -p "$folder"
out=$folder/contact-sheet.png
models=/usr/share/assimp/models
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=0
for model in glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb IFC/AC14-FZK-Haus.ifc OBJ/spider.obj \
    FBX/spider.fbx Collada/duck.dae glTF/CesiumMilkTruck/CesiumMilkTruck.gltf BLEND/SuzanneSubdiv_252.blend \
    STL/Wuson.stl OBJ/regr01.obj MS3D/jeep1.ms3d Q3D/E-AT-AT.q3o SIB/heffalump.sib Collada/teapots.DAE \
    X/BCN_Epileptic.X 3DS/test1.3ds PLY/cube.ply AC/SphereWithLight.ac IQM/mrfixit.iqm; do
  n=$((n + 1))
  name=$(printf '%02d' "$n")
  "$v10" convert -q "$models/$model" "$work/$name.v10"
  "$v10" render "$work/$name.v10" --frames 1 --png "$work/$name" >/dev/null
done
montage "$work"/*/frame-00000.png -tile 6x -geometry 160x100+2+2 -background "#202020" -colors 64 "PNG8:$out"
echo "$out: $n models"
