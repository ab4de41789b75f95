// Placeholder until the terminal view lands.
#include "platform/view.h"

namespace {
class UnbuiltView : public View {
 public:
  bool begin(std::string& why) override {
    why = "the terminal view is not built yet";
    return false;
  }
  void present(const ShownPicture&) override {}
  void end(int64_t) override {}
  bool is_live() const override { return true; }
};
}  // namespace

// Never null: a caller learns that this view cannot open only from begin, which returns false and
// puts the reason in why.
std::unique_ptr<View> make_terminal_view() { return std::make_unique<UnbuiltView>(); }
