#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "files/reports.h"
#include "progress.h"

void report_error(const std::string& context, const std::string& message) {
  // A name within the message is cut where it was put in; the message as a whole is not.
  progress_print(std::cerr, "v10: " + shown_text(context) + ": " + shown_text(message, message.size()) + "\n");
}

bool standard_output_written() {
  // std::cout writes through stdout's buffer: one flush serves both.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_error = errno;
  if (flushed && std::ferror(stdout) == 0 && std::cout.good()) return true;
  // A write that failed before the flush left no reason behind.
  report_error("standard output", std::string("cannot be written: ") +
                                      (!flushed && flush_error != 0 ? std::strerror(flush_error) : "writing failed"));
  return false;
}
