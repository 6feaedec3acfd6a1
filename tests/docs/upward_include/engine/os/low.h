#pragma once

// An OS-services header that reaches up into the server layer: the layer check must refuse it.
#include "engine/server/high.h"
