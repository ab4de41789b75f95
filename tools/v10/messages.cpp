#include "messages.h"

#include <iostream>

void report_error(const std::string& context, const std::string& message) {
  std::cerr << "v10: " << context << ": " << message << "\n";
}
