// The same interface under its older name.
#pragma once
#include LORQUITH_PC_INTERFACE
