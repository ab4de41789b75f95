// Per-frame rotation of the corner normals and the shade of every corner.
#pragma once
#include <cstdint>

#include "scene/scene.h"

void rotate_normals();
// The same, one corner after the other: the reference for rotate_normals.
void rotate_normals_reference();
void shade_vertices();
// The same, one corner after the other: the reference for shade_vertices.
void shade_vertices_reference();
// rotate_normals then shade_vertices, in one pass where the vector code runs.
void rotate_normals_and_shade();
// One corner's shade from its turned normal and the light.
int32_t corner_shade(const Vertex& v);
