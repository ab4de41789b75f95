#include "app/run.h"

#include <cstdio>

#include "pc/pc.h"
