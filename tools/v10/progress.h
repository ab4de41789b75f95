// What a long command says while it works: the stage it is in, how far it has come
// and for how long, on one line of standard error that is rewritten in place (a
// carriage return and erase-line) and erased before anything else is written.
// Only where standard error is a terminal: a file or a pipe never gets a line.
#pragma once
#include <ostream>
#include <string>

// Starts the line's clock and the thread that redraws it, if wanted and standard
// error is a terminal; else every call below does nothing.
void progress_start(bool wanted);

// A new stage begins: "reading house.obj". The text is the caller's, shown as is.
void progress_stage(const std::string& text);

// How far the stage has come: done of total steps (total 0: not known).
void progress_steps(long long done, long long total);

// Writes text to a stream and flushes it, the line erased first so the two never
// mix; the next redraw brings the line back. Every message and report line that may
// reach the terminal while the line is shown goes through here.
void progress_print(std::ostream& to, const std::string& text);

// Erases the line for good and stops the thread.
void progress_stop();
