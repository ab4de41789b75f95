// The core's view of the PC, under the name the core includes; on DOS it is the real machine.
// LORQUITH_PC_INTERFACE is set in one place, the DOS build's makefile.
#pragma once
#include LORQUITH_PC_INTERFACE
