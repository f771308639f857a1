// Realistic listings of any size for the benchmarks: code part, routines and variables sections.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kavrel {

struct GeneratedListing {
    std::vector<std::string> lines;
    std::vector<std::string> registerNames;  // upper case, as the definition file gives them
    std::string sourceExtension = ".vpas";
    std::string lineEnd = "\r\n";  // what ends every line when the listing is written out
};

// How the code part's lines look and how lines end.
enum class ListingStyle {
    // PIC18-like instructions with 4-digit addresses, CR LF: about 52 bytes a line.
    Pic18,
    // PIC32-like instructions (8-digit addresses, a MIPS mnemonic and its operands), LF: about 35
    // bytes a line, as dense in lines as the large PIC32 listings get.
    Pic32,
};

struct ListingShape {
    std::size_t lines;      // about this many lines in all
    std::size_t variables;  // variable data lines, registers included
    std::size_t routines;
    std::size_t units;
    ListingStyle style = ListingStyle::Pic18;
};

// The shape of a listing of about `lines` lines, scaled from the largest PIC32 projects
// (1 million lines: about 65,000 variables, 20,000 routines, 2,000 units).
ListingShape ShapeForLines(std::size_t lines, ListingStyle style = ListingStyle::Pic18);

GeneratedListing GenerateListing(const ListingShape& shape, unsigned seed = 1);

}  // namespace kavrel
