// The forms the quick paths come in, what guards each, and the one choice
// among them that every quick path follows.
#pragma once

// LORQUITH_SSE2_FORM: the compiler's target has 128-bit SSE2 (every x86-64).
// LORQUITH_AVX2_FORM: 256-bit AVX2 code can be compiled beside the rest, for a
// choice at run time (x86-64 with gcc or clang); it never depends on SSE2's
// guard, so a target with SSE2 alone compiles without it.
// LORQUITH_AVX512_FORM: 512-bit AVX-512 code (F, BW, VL, DQ, CD; and BMI2)
// likewise.
// -DLORQUITH_PORTABLE_ONLY leaves them all out.
#if !defined(LORQUITH_PORTABLE_ONLY)
#if defined(__SSE2__)
#define LORQUITH_SSE2_FORM 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LORQUITH_AVX2_FORM 1
#define LORQUITH_AVX512_FORM 1
#endif
#endif
// LORQUITH_SSE2_CORNERS: the SSE2 form turns the normals and shades the corners
// four a step (geometry/corners_sse2.h) where 128-bit lanes multiply signed
// 32-bit values to 64 bits: WebAssembly's SIMD under the SSE2 headers. x86's
// SSE2 multiplies unsigned only, and there the plain code is quicker.
#if defined(LORQUITH_SSE2_FORM) && defined(__wasm_simd128__)
#define LORQUITH_SSE2_CORNERS 1
#endif

// Plain code in the shape of the vector forms, plain code for processors
// without vectors (one pixel a step, as the 386 of a DOS machine draws best),
// 128-bit vectors, 256-bit vectors, 512-bit vectors (AVX2 included); each
// draws and computes the same bits.
enum class QuickForm { portable, scalar, sse2, avx2, avx512 };

// The forms with 256-bit vectors or wider, which the AVX2 pieces serve too
// (the AVX-512 form has its own corner passes, culling and keys).
inline bool has_avx2_vectors(QuickForm form) { return form == QuickForm::avx2 || form == QuickForm::avx512; }

// The forms with 128-bit vectors or wider, which the SSE2 pieces serve too.
inline bool has_sse2_vectors(QuickForm form) { return form == QuickForm::sse2 || has_avx2_vectors(form); }

// True where this build holds the form and this processor runs it.
bool quick_form_available(QuickForm form);

// The form the quick paths run: the widest available (where there are no
// vectors, scalar), unless the tests chose a narrower one. Geometry has no
// scalar form and runs its plain code there; in the SSE2 form it turns the
// normals and shades four corners a step where LORQUITH_SSE2_CORNERS holds,
// and runs its plain code elsewhere.
QuickForm processor_form();

// For the tests: runs the quick paths in form from now on, or in the widest
// available form below it; returns the form chosen.
QuickForm choose_processor_form(QuickForm form);
