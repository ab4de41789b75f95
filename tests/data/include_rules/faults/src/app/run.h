/*
 * Declares run(), visible to each source that includes app/run.h.
 */
#pragma once
void run();
