// Writes a generated listing and its project file, for measurements and comparisons on disk.
#include "ListingGenerator.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

using namespace kavrel;

// Turns a line count, a path and an optional seed into a listing and a small project file beside
// it. An optional leading --shape is taken off first, so that the rest reads the arguments at
// fixed places. The exit code is 2 for wrong arguments and 1 when a stream has failed.
int main(int argc, char** argv) {
    ListingStyle style = ListingStyle::Pic18;
    if (argc > 2 && std::string(argv[1]) == "--shape") {
        const std::string name = argv[2];
        if (name == "pic32") {
            style = ListingStyle::Pic32;
        } else if (name != "default") {
            std::cerr << "kavrel-generate-listing: unknown shape '" << name << "': give default or pic32\n";
            return 2;
        }
        // Drops the option and its value: with "--shape pic32 1000 out", argc goes from 5 to 3 and
        // argv[1] becomes "1000".
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        std::cerr
            << "Usage: kavrel-generate-listing [--shape default|pic32] LINES PATH_WITHOUT_EXTENSION [SEED]\n"
               "Writes PATH.lst and PATH.vpxpi. A listing of about LINES lines, 6.5 % of them variables\n"
               "and 2 % routines (a million lines: 65,000 variables, 20,000 routines, 900,000 code lines).\n"
               "  default  PIC18-like code lines, CR LF (a million lines: about 51 MB)\n"
               "  pic32    PIC32-like code lines, LF (a million lines: about 35 MB)\n";
        return 2;
    }
    const std::size_t lines = std::strtoull(argv[1], nullptr, 10);
    const std::string path = argv[2];
    const unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 1;
    const GeneratedListing listing = GenerateListing(ShapeForLines(lines, style), seed);
    std::ofstream out(path + ".lst", std::ios::binary);
    // The ending follows the shape, and the binary stream writes it unchanged on every system.
    for (const std::string& line : listing.lines) out << line << listing.lineEnd;
    std::ofstream project(path + ".vpxpi", std::ios::binary);
    project << "[DEVICE]\r\nName=P18F4550\r\n";
    return out && project ? 0 : 1;
}
