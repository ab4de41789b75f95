// The view that shows nothing: scripted runs and recordings.
#include "record/view.h"

namespace {
class NoneView : public View {
 public:
  bool begin(std::string&) override { return true; }
  void present(const ShownPicture&) override {}
  void end(int64_t) override {}
  bool is_live() const override { return false; }
};
}  // namespace

std::unique_ptr<View> make_none_view() { return std::make_unique<NoneView>(); }
