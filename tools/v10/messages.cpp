#include "messages.h"

#include <iostream>

#include "files/reports.h"

void report_error(const std::string& context, const std::string& message) {
  // A name within the message is cut where it was put in; the message as a whole is not.
  std::cerr << "v10: " << shown_text(context) << ": " << shown_text(message, message.size()) << "\n";
}
