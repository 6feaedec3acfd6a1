// A part of the desktop plug-in that reaches into the engine beyond its plug-in interface and
// the base helpers: the layer check must refuse it.
#include "engine/base/text.h"
#include "engine/os/event_loop.h"
#include "engine/server/desktop_plugin.h"
