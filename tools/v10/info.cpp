#include "commands.h"
int run_info(const std::vector<std::string>&) { return 2; }
