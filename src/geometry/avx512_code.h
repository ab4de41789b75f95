// What the AVX-512 form's files share: the intrinsics and the processor
// features their functions are compiled for (run only where
// quick_form_available(QuickForm::avx512)).
#pragma once
#include "geometry/processor_form.h"

#if defined(LORQUITH_AVX512_FORM)
// gcc 12's 512-bit intrinsics start some results from an undefined vector, which
// its own analysis then reports as used uninitialised (fixed in gcc 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#define AVX512_CODE __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512cd,bmi2,avx2")))
#define AVX512_INLINE \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512cd,bmi2,avx2"), always_inline)) inline
#endif
