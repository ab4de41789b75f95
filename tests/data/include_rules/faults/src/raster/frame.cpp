#include "raster/frame.h"
#include "raster/polygon.h"
