#include "raster/edges.h"
#include "raster/frame.h"
