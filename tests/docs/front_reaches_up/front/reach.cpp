// A part of the front that reaches above the OS layer: the layer check must refuse it.
#include "front/reach.h"

#include "engine/os/files.h"
#include "engine/server/utilities.h"
