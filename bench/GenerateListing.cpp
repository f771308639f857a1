// Writes a generated listing and its project file, for measurements and comparisons on disk.
#include "ListingGenerator.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

using namespace kavrel;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Usage: kavrel-generate-listing LINES PATH_WITHOUT_EXTENSION [SEED]\n"
                     "Writes PATH.lst (CR LF lines) and PATH.vpxpi.\n";
        return 2;
    }
    const std::size_t lines = std::strtoull(argv[1], nullptr, 10);
    const std::string path = argv[2];
    const unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 1;
    const GeneratedListing listing = GenerateListing(ShapeForLines(lines), seed);
    std::ofstream out(path + ".lst", std::ios::binary);
    for (const std::string& line : listing.Lines) out << line << "\r\n";
    std::ofstream project(path + ".vpxpi", std::ios::binary);
    project << "[DEVICE]\r\nName=P18F4550\r\n";
    return out && project ? 0 : 1;
}
