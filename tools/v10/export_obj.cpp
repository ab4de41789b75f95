#include "commands.h"
int run_export(const std::string&, const std::string&) { return 2; }
