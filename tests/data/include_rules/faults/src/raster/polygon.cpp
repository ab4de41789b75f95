#include "raster/edges.h"
#include "raster/polygon.h"
