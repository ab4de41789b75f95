#include "app/run_demo.h"

// Arguments are ignored: the viewer asks for its object file instead.
int main(int, char**) { return lorquith_main(); }
