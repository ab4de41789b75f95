// The quick paths' processor forms for the tests: each one this build and
// processor run, chosen in turn, so a fault in any of them shows on any machine
// that has it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/processor_form.h"

constexpr QuickForm every_form[] = {QuickForm::portable, QuickForm::scalar, QuickForm::sse2, QuickForm::avx2,
                                    QuickForm::avx512};

inline const char* form_name(QuickForm form) {
  switch (form) {
    case QuickForm::portable: return "portable";
    case QuickForm::scalar: return "scalar";
    case QuickForm::sse2: return "SSE2";
    case QuickForm::avx2: return "AVX2";
    case QuickForm::avx512: return "AVX512";
  }
  return "?";
}

inline std::vector<QuickForm> forms_here() {
  std::vector<QuickForm> forms;
  for (QuickForm form : every_form) {
    if (quick_form_available(form)) forms.push_back(form);
  }
  return forms;
}

// The quick paths run in form while this lives, then in the widest again.
class ChosenForm {
 public:
  explicit ChosenForm(QuickForm form) { choose_processor_form(form); }
  ~ChosenForm() { choose_processor_form(QuickForm::avx512); }
  ChosenForm(const ChosenForm&) = delete;
  ChosenForm& operator=(const ChosenForm&) = delete;
};

// body once in each form here, chosen for it; stops at a fatal failure.
template <class Body>
void in_every_form(Body body) {
  for (QuickForm form : forms_here()) {
    ChosenForm chosen(form);
    SCOPED_TRACE(std::string(form_name(form)) + " form");
    body();
    if (::testing::Test::HasFatalFailure()) return;
  }
}
