// A host that only records: the display on virtual time, one frame a refresh,
// what it shows handed to a recorder. The v10 tool runs the machine on it.
#pragma once
#include "record/view.h"
#include "pc/host.h"

class RecordingHost : public NullHost {
 public:
  // The recorder has begun already.
  explicit RecordingHost(View& recorder) : recorder_(recorder) {}

  void present(const ShownPicture& picture) override { recorder_.present(picture); }
  void frame_finished(const uint8_t* indices) override { recorder_.frame_drawn(indices); }
  void graphics_ended(int64_t end_time_dots) override { recorder_.end(end_time_dots); }

 private:
  View& recorder_;
};
