#include "host/view.h"
#include "mesh/object.h"
#include "record/recorder.h"
