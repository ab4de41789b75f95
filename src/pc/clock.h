// The time base of the emulated display. A display someone watches runs on the
// host's wall clock; a headless run on a virtual clock that only moves when the
// program waits, so it is fast and repeats exactly.
#pragma once
#include <cstdint>
#include <memory>

class Host;

class Clock {
 public:
  virtual ~Clock() = default;
  // Dot clocks since the clock was started (the mode set).
  virtual int64_t now() const = 0;
  // Lets time pass up to the given moment; nothing when it has already passed.
  virtual void pass_until(int64_t time) = 0;
  // After a read of input status 1. repeated: the read saw the same bit 3 as the
  // read before it, so the program is polling; next_edge: when bit 3 changes next;
  // next_present: when the machine next hands the host a picture (a scan start),
  // INT64_MAX when none is waiting.
  virtual void status_read_done(bool repeated, int64_t next_edge, int64_t next_present) = 0;
};

// The host's wall clock: its wall_time_dots and wait_until.
std::unique_ptr<Clock> make_wall_clock(Host& host);
std::unique_ptr<Clock> make_virtual_clock();
