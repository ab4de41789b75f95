#pragma once
#include "commands.h"
#include "pc/pc.h"
