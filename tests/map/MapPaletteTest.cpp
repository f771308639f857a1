// The memory map's palette: colours far apart to the eye, light enough for names, never the grey of
// "_Unknown__".
#include "core/map/MapPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kavrel;

namespace {

double MinimumDistance(std::size_t count) {
    double minimum = 1e9;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j)
            minimum = std::min(minimum, DeltaE76(PaletteColour(i), PaletteColour(j)));
    }
    return minimum;
}

TEST(MapPaletteTest, DeltaEOfKnownColours) {
    // CIE76 by hand for these: black to white is L* 0 to 100; pure red is L* 53.24, a* 80.09, b* 67.20.
    EXPECT_NEAR(DeltaE76({0, 0, 0}, {255, 255, 255}), 100.0, 0.01);
    EXPECT_NEAR(DeltaE76({255, 0, 0}, {0, 0, 0}), 117.34, 0.05);
    EXPECT_EQ(DeltaE76({12, 34, 56}, {12, 34, 56}), 0.0);
    EXPECT_EQ(ColourHex({45, 180, 225}), "#2db4e1");
}

TEST(MapPaletteTest, TwelveUnitsAreAtLeastTwentyApartAndMoreStayAsFarAsThePaletteAllows) {
    // Any number of units up to twelve: every pair at least 20 apart.
    for (std::size_t count = 2; count <= 12; ++count) EXPECT_GE(MinimumDistance(count), 20.0) << count;
    // Beyond twelve the distance shrinks as colours are added, but never to a repeat while the
    // palette lasts.
    double previous = MinimumDistance(12);
    for (std::size_t count = 13; count <= 40; ++count) {
        const double now = MinimumDistance(count);
        EXPECT_LE(now, previous + 1e-9) << count;
        EXPECT_GT(now, 5.0) << count;
        previous = now;
    }
    EXPECT_GT(MapPalette().size(), 200u);
    EXPECT_EQ(PaletteColour(MapPalette().size()), PaletteColour(0));
}

TEST(MapPaletteTest, EveryColourIsClearOfTheUnknownGreyAndLightEnoughForBlackNames) {
    for (std::size_t i = 0; i < MapPalette().size(); ++i) {
        const MapColour colour = PaletteColour(i);
        EXPECT_GE(DeltaE76(colour, UnknownGrey), 24.0) << ColourHex(colour);
        // Black names on it keep a contrast of 7:1 (relative luminance, sRGB).
        auto linear = [](std::uint8_t c) {
            const double v = c / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const double luminance =
            0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
        EXPECT_GE((luminance + 0.05) / 0.05, 7.0) << ColourHex(colour);
    }
}

}  // namespace
