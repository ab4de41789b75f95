// What the commands say on standard error, and the check that what they said on
// standard output arrived.
#pragma once
#include <string>

// Prints "v10: CONTEXT: MESSAGE" on standard error. The context (a name, mostly) is
// shown as files/reports.h shows text from outside, and so is any such text within
// the message: never as control sequences.
void report_error(const std::string& context, const std::string& message);

// Flushes standard output; false, reported, when a write to it failed, then or before.
bool standard_output_written();
