#include <immintrin.h>

#include "app/run.h"
#include "pc/pc.h"
