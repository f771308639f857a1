// The memory map's unit colours: a palette whose colours stay far apart to the eye, and its distance measure.
#include "core/map/MapPalette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kavrel {

namespace {

struct Lab {
    double l = 0, a = 0, b = 0;
};

double Linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Lab LabOf(MapColour colour) {
    const double r = Linear(colour.red), g = Linear(colour.green), b = Linear(colour.blue);
    // sRGB to XYZ, relative to the D65 white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    const double fx = f(x), fy = f(y), fz = f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double Distance(const Lab& p, const Lab& q) {
    return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// Chosen by hand (in this order each next one as far as it goes from those before it): sky blue,
// amber, orchid, mint, salmon, pale pink, tan, periwinkle, olive, teal, pale khaki, pale cyan.
constexpr std::array<MapColour, 12> FirstColours = {{
    {45, 180, 225},
    {240, 195, 90},
    {210, 120, 210},
    {120, 240, 165},
    {255, 120, 120},
    {240, 210, 240},
    {195, 150, 120},
    {120, 150, 240},
    {120, 165, 60},
    {90, 165, 135},
    {210, 225, 165},
    {150, 240, 240},
}};

// What a further colour must be: light (black text stays readable, the frame of a row shows around
// it), not too loud, and clearly not the grey of "_Unknown__".
bool Acceptable(const Lab& lab, const Lab& grey) {
    const double chroma = std::hypot(lab.a, lab.b);
    return lab.l >= 62 && lab.l <= 88 && chroma <= 58 && Distance(lab, grey) >= 24;
}

std::vector<MapColour> MakePalette() {
    std::vector<MapColour> palette(FirstColours.begin(), FirstColours.end());
    const Lab grey = LabOf(UnknownGrey);
    // The candidates: an sRGB grid in steps of 15, as far as acceptable.
    std::vector<MapColour> candidates;
    std::vector<Lab> labs;
    for (int r = 0; r <= 255; r += 15) {
        for (int g = 0; g <= 255; g += 15) {
            for (int b = 0; b <= 255; b += 15) {
                const MapColour colour{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                const Lab lab = LabOf(colour);
                if (!Acceptable(lab, grey)) continue;
                candidates.push_back(colour);
                labs.push_back(lab);
            }
        }
    }
    // Farthest first: each next colour is the candidate whose nearest chosen colour is farthest
    // (the first of the grid among equals).
    std::vector<double> nearest(candidates.size(), std::numeric_limits<double>::max());
    auto take = [&](const Lab& chosen) {
        for (std::size_t i = 0; i < candidates.size(); ++i)
            nearest[i] = std::min(nearest[i], Distance(labs[i], chosen));
    };
    for (const MapColour& colour : palette) take(LabOf(colour));
    for (;;) {
        const auto best = std::max_element(nearest.begin(), nearest.end());
        if (best == nearest.end() || *best <= 0) break;  // every candidate taken
        const std::size_t index = std::size_t(best - nearest.begin());
        palette.push_back(candidates[index]);
        take(labs[index]);
    }
    return palette;
}

std::string Hex2(std::uint8_t value) {
    static const char* digits = "0123456789abcdef";
    return {digits[value >> 4], digits[value & 15]};
}

}  // namespace

std::string ColourHex(MapColour colour) {
    return "#" + Hex2(colour.red) + Hex2(colour.green) + Hex2(colour.blue);
}

const std::vector<MapColour>& MapPalette() {
    // Worked out once: a constant of the program, the same for every caller and thread.
    static const std::vector<MapColour> palette = MakePalette();
    return palette;
}

MapColour PaletteColour(std::size_t index) {
    const std::vector<MapColour>& palette = MapPalette();
    return palette[index % palette.size()];
}

double DeltaE76(MapColour a, MapColour b) { return Distance(LabOf(a), LabOf(b)); }

}  // namespace kavrel
