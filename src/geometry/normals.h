// Face and corner normals of the loaded object, and the light; set up once.
#pragma once
#include "geometry/fixed.h"

extern Fixed light_x, light_y, light_z;

void compute_normals();
void init_light();
