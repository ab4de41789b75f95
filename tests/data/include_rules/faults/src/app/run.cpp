#include "app/run.h"

#include <cstdio>
#include <immintrin.h>

#include "app/missing.h"
#include "host/view.h"
#include "pc/machine.h"
#include "pc/pc.h"
