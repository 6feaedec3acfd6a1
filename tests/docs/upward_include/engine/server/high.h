#pragma once

#include "engine/os/low.h"
