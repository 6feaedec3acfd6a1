#include <gtest/gtest.h>

#include "formlet/testing.h"

TEST(Placeholder, Nothing) {}
