#pragma once
#include <SDL.h>

#include "pc/pc.h"
#include "record/recorder.h"
#include "web/page.h"
