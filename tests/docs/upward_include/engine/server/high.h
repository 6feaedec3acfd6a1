#pragma once

#include "engine/platform/low.h"
