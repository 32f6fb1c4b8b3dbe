#include <gtest/gtest.h>

#include <array>

#include "engine/ciarlotto.h"
#include "engine/support/random_source.h"

namespace {

using ciarlotto::ScaleDraw;

constexpr std::uint64_t kLargestDraw = ciarlotto::kDrawScale - 1;

TEST(ScaleDraw, StaysWithinOneToNForEveryDraw) {
    for (const std::int64_t n : {1LL, 2LL, 3LL, 7LL, 1000003LL, 2147483646LL, 2147483647LL}) {
        EXPECT_EQ(ScaleDraw(n, 0), 1) << n;
        EXPECT_EQ(ScaleDraw(n, kLargestDraw), n) << n;
        EXPECT_EQ(ScaleDraw(n, kLargestDraw - 1), n) << n;
        // Half the scale lands just past the middle: n = 7 gives 3 + 1 = 4, and n = 1 gives 0 + 1
        // = 1.
        EXPECT_EQ(ScaleDraw(n, ciarlotto::kDrawScale / 2), n / 2 + 1) << n;
    }
    // With no successor at all, the remainder is 1 whatever the draw.
    EXPECT_EQ(ScaleDraw(0, 0), 1);
    EXPECT_EQ(ScaleDraw(0, kLargestDraw), 1);
}

TEST(RandomSource, IsReproducibleAndUniform) {
    ciarlotto::RandomSource a(42), b(42), c(43);
    EXPECT_EQ(a.Next53(), b.Next53());
    EXPECT_NE(a.Next53(), c.Next53());

    std::array<int, 10> buckets{};
    constexpr int kDraws = 200000;
    // Each pass draws from a twice, and NextPosition(10) returns 1 to 10, hence the - 1 for the
    // index.
    for (int i = 0; i < kDraws; ++i) {
        const double r = a.NextUnit();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        ++buckets[static_cast<std::size_t>(a.NextPosition(10) - 1)];
    }
    for (const int count : buckets) EXPECT_NEAR(count, kDraws / 10, 600);  // ~9 sigma
}

}  // namespace
