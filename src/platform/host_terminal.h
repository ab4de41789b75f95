// The host terminal on standard input and output: raw key reading while the
// graphics mode is on, and giving the terminal back exactly as it was found,
// on a normal end and on a fatal signal.
#pragma once

bool host_stdin_is_terminal();
bool host_stdout_is_terminal();

// Raw input (no line editing, no echo, no signal keys) on or off; off restores the saved modes.
void host_terminal_raw(bool on);

// Bytes to write to the terminal when it is given back (leave the alternate
// screen, show the cursor, ...), kept until cleared; at most 128 bytes.
void host_terminal_set_restore_sequence(const char* bytes);

// Gives the terminal back now: the saved modes and the restore sequence.
void host_terminal_restore();
