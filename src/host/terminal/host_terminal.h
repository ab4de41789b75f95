// The host terminal on standard input and output: raw key reading while the
// graphics mode is on, and giving the terminal back exactly as it was found,
// on a normal end, on every signal that ends the process, and while the
// process is stopped or in the background (job control).
#pragma once
#include <cstddef>
#include <cstdint>

// Takes charge of the terminal, once, at start-up: the ending signals and the
// exit give it back exactly as it was found; SIGTSTP gives it back and stops,
// SIGCONT in front takes it again. Where the kernel discards the stop (an
// orphaned process group) the run keeps the terminal.
void host_terminal_take();

bool host_stdin_is_terminal();
bool host_stdout_is_terminal();

// Keys come from standard input. Where that is no terminal, from the process's
// controlling terminal (/dev/tty) from now on, if it has one; false when keys
// come from no terminal.
bool host_keys_from_controlling_terminal();
// The descriptor keys are read from.
int host_keys_descriptor();

// Raw input (no line editing, no echo, no signal keys) on or off; off restores
// the saved modes and discards what was typed and not read.
void host_terminal_raw(bool on);

// Bytes to write to the terminal when it is given back (leave the alternate
// screen, show the cursor, ...), kept until cleared; at most 128 bytes.
void host_terminal_set_restore_sequence(const char* bytes);
// Bytes that take the screen for the picture again after a stop; at most 128 bytes.
void host_terminal_set_resume_sequence(const char* bytes);
// True once after the terminal was taken again: the whole picture is to be drawn anew.
bool host_terminal_redraw_wanted();

// Answers the terminal owes, changed by change: what is owed when the
// terminal is given back (or the run stops) is read and dropped first.
void host_terminal_answers_owed(int64_t change);

// Gives the terminal back now: the saved modes and the restore sequence.
void host_terminal_restore();

// Writes all the bytes to standard output, from any thread, unless the
// terminal is being given back after a fatal signal or at exit: then nothing
// more is written, so nothing lands after the restore sequence. False when not
// everything was written. While the process is stopped or in the background
// the bytes are dropped.
bool host_terminal_write(const char* bytes, size_t length);

// The size of the terminal on standard output; false when it has none.
bool host_terminal_size(int32_t& columns, int32_t& rows);
