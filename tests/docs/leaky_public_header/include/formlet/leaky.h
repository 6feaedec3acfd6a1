#pragma once

// A public header that includes an internal one: the installed tree would not compile alone.
#include "engine/os/event_loop.h"
