// LORQUITH.EXE's main: on DOS the PC is the real one, so the program runs as it is.
#include "app/run_demo.h"

// Arguments are ignored: the viewer asks for its object file instead.
int main(int, char**) { return lorquith_main(); }
