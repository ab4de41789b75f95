// Per-frame rotation of the corner normals and the shade of every corner.
#pragma once

void rotate_normals();
// The same, one corner after the other: the reference for rotate_normals.
void rotate_normals_reference();
void shade_vertices();
