// The facing test and the depth keys sixteen faces a step with AVX-512, for
// cull_and_sort_faces: the same keys and the same list as its plain loop.
#pragma once
#include <cstdint>

#include "geometry/processor_form.h"

#if defined(LORQUITH_AVX512_FORM)
// Faces f .. f + 15 (all in the store), where each has three or four corners:
// their sort_keys, and those that turn to the viewer listed in order from
// list[listed] on, listed counting them. All sixteen entries from list[listed]
// are written, so list holds at least f + 16 (listed is at most f). Returns
// false, having written nothing, where a face has another count: the plain loop
// takes that block.
bool cull_and_key_block_avx512(int32_t f, int32_t* list, int32_t& listed);
#endif
