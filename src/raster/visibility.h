// Which faces turn their front to the viewer, and their order from far to near.
#pragma once
#include <cstdint>

#include "scene/scene.h"

extern int32_t visible_faces[max_faces];
extern int32_t visible_count;

void cull_faces();
// Every face's sort_key, then visible_faces from far to near, equal keys in listing order.
void sort_faces();
// cull_faces, then sort_faces, with the facing test and the keys in one pass over
// the faces: the same list, order and keys.
void cull_and_sort_faces();
// The same through the plain merge sort alone: the reference for sort_faces.
void sort_faces_reference();
// Three-way order of two entries of visible_faces by their faces' sort_key.
int compare_faces(const void* a, const void* b);
