// What the commands say on standard error.
#pragma once
#include <string>

// Prints "v10: CONTEXT: MESSAGE" on standard error.
void report_error(const std::string& context, const std::string& message);
