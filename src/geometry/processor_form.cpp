/*
 * Decides which form the quick paths run and keeps that choice for the whole program. The first
 * request steps down from AVX-512 until it reaches a form that is compiled in and that the
 * processor supports. A later explicit choice goes through the same steps, so it too ends at a
 * form that can run here.
 */
#include "geometry/processor_form.h"

namespace {

bool avx2_runs_here() {
#if defined(LORQUITH_AVX2_FORM)
  // Needed in case this runs during static initialization, before the processor data has been set
  // up; repeating it is harmless.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The features' bits include the operating system's: without it saving the
// mask and upper vector registers, the processor's AVX-512 counts as absent.
bool avx512_runs_here() {
#if defined(LORQUITH_AVX512_FORM)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("bmi2") && avx2_runs_here();
#else
  return false;
#endif
}

bool in_this_build_and_processor(QuickForm form) {
  switch (form) {
    case QuickForm::portable:
    case QuickForm::scalar: return true;
    case QuickForm::sse2:
#if defined(LORQUITH_SSE2_FORM)
      return true;
#else
      return false;
#endif
    case QuickForm::avx2: return avx2_runs_here();
    case QuickForm::avx512: return avx512_runs_here();
  }
  return false;
}

// form, or the widest available one below it.
QuickForm available_at_most(QuickForm form) {
  // The order matters, since each line may hand its result to the next: without AVX-512 and AVX2,
  // a request for avx512 ends at sse2 or scalar. Portable passes through unchanged.
  if (form == QuickForm::avx512 && !in_this_build_and_processor(QuickForm::avx512)) form = QuickForm::avx2;
  if (form == QuickForm::avx2 && !in_this_build_and_processor(QuickForm::avx2)) form = QuickForm::sse2;
  if (form == QuickForm::sse2 && !in_this_build_and_processor(QuickForm::sse2)) form = QuickForm::scalar;
  return form;
}

QuickForm& chosen_form() {
  static QuickForm form = available_at_most(QuickForm::avx512);
  return form;
}

}  // namespace

bool quick_form_available(QuickForm form) {
  static const bool avx2 = in_this_build_and_processor(QuickForm::avx2);
  static const bool avx512 = in_this_build_and_processor(QuickForm::avx512);
  if (form == QuickForm::avx512) return avx512;
  return form == QuickForm::avx2 ? avx2 : in_this_build_and_processor(form);
}

QuickForm processor_form() { return chosen_form(); }

QuickForm choose_processor_form(QuickForm form) {
  chosen_form() = available_at_most(form);
  return chosen_form();
}
