#pragma once
#include "pc/machine.h"
