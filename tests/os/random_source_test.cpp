#include "engine/os/random_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace formlet {
namespace {

TEST(RandomSourceTest, RandomBytesHaveTheRequestedLengthAndVary) {
    for (const std::size_t count : {0u, 1u, 32u, 5000u})
        EXPECT_EQ(RandomBytes(count).size(), count);
    EXPECT_NE(RandomBytes(32), RandomBytes(32));
}

TEST(RandomSourceTest, UniformRandomStaysInTheUnitInterval) {
    std::set<double> values;
    double sum = 0;
    const int draws = 2000;
    for (int i = 0; i < draws; ++i) {
        const double value = UniformRandom();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        values.insert(value);
        sum += value;
    }
    EXPECT_GT(values.size(), draws * 9u / 10);
    // The mean of 2000 uniform draws lies within 0.05 of 0.5 with overwhelming probability.
    EXPECT_NEAR(sum / draws, 0.5, 0.05);
}

// Every thread draws from a generator of its own, seeded apart: two threads never repeat each
// other's numbers, as they would with generators seeded alike.
TEST(RandomSourceTest, EveryThreadDrawsItsOwnSequence) {
    const auto drawFew = [](std::vector<double>& into) {
        for (int i = 0; i < 8; ++i) into.push_back(UniformRandom());
    };
    std::vector<double> first;
    std::vector<double> second;
    std::thread one(drawFew, std::ref(first));
    std::thread two(drawFew, std::ref(second));
    one.join();
    two.join();
    ASSERT_EQ(first.size(), 8u);
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace formlet
