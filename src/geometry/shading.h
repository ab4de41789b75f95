// Per-frame rotation of the corner normals and the shade of every corner.
#pragma once

void rotate_normals();
void shade_vertices();
