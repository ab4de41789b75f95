#pragma once
#include <SDL.h>
#include <png.h>
