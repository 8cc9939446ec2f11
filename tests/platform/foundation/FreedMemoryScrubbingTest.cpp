/*
 * Asks whether freed memory is being scrubbed, then resizes blocks with plain malloc and realloc
 * and checks that the bytes shared by both sizes survive.
 */
#include "platform/foundation/FreedMemoryScrubbing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

TEST(FreedMemoryScrubbing, FreedBlocksAreWipedAndMovedBlocksKeepTheirContents)
{
    EXPECT_TRUE(rr::freedMemoryIsScrubbed());

    // Growing, shrinking a little (kept in place) and a lot (moved), small and mapped blocks.
    const std::pair<std::size_t, std::size_t> resizes[] = {{16, 4000},   {4000, 3990},     {100000, 64},
                                                           {64, 300000}, {300000, 200000}, {200000, 0}};
    for (const auto& [from, to] : resizes) {
        auto* block = static_cast<unsigned char*>(std::malloc(from));
        ASSERT_NE(block, nullptr);
        // The period 251 does not divide a power of two, so data copied from a shifted page shows:
        // byte 4096 holds 80, not 0.
        for (std::size_t i = 0; i < from; ++i)
            block[i] = static_cast<unsigned char>(i % 251);
        auto* resized = static_cast<unsigned char*>(std::realloc(block, to));
        // For size 0 realloc may return null or a block; free takes either.
        if (to == 0) {
            std::free(resized);
            continue;
        }
        ASSERT_NE(resized, nullptr) << from << " to " << to;
        for (std::size_t i = 0; i < std::min(from, to); ++i)
            ASSERT_EQ(resized[i], i % 251) << from << " to " << to << " at " << i;
        std::free(resized);
    }
}
