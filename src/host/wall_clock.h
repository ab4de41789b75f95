// The host's wall clock in the display's dot clocks.
#pragma once
#include <chrono>
#include <cstdint>

class View;

class WallClock {
 public:
  // Time 0 is now.
  void start();
  int64_t now_dots() const;
  // Sleeps until time_dots in slices short enough for the view (may be null)
  // to go on serving its events.
  void wait_until(int64_t time_dots, View* view) const;

 private:
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

// Nanoseconds as dot clocks, rounded down, without overflow for any run shorter than 290 years.
int64_t dots_from_nanoseconds(int64_t nanoseconds);
