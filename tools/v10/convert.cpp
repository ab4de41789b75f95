#include "commands.h"
int run_convert(const std::string&, const std::string&, const ConvertOptions&) { return 2; }
