// Realistic listings of any size for the benchmarks: code part, routines and variables sections.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kavrel {

struct GeneratedListing {
    std::vector<std::string> Lines;
    std::vector<std::string> RegisterNames;  // upper case, as the definition file gives them
    std::string SourceExtension = ".vpas";
};

struct ListingShape {
    std::size_t Lines;      // about this many lines in all
    std::size_t Variables;  // variable data lines, registers included
    std::size_t Routines;
    std::size_t Units;
};

// The shape of a listing of about `lines` lines, scaled from the largest PIC32 projects
// (1 million lines: about 65,000 variables, 20,000 routines, 2,000 units).
ListingShape ShapeForLines(std::size_t lines);

GeneratedListing GenerateListing(const ListingShape& shape, unsigned seed = 1);

}  // namespace kavrel
