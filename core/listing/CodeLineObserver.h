// What the listing's one streamed read tells about its code part: each line, in the listing's order.
#pragma once

#include "core/text/ListingText.h"

#include <cstddef>
#include <string_view>

namespace kavrel {

// Sees every line of the code part (the lines before the routines section's title), one by one
// and in order, as the label scan gathers them: while the file is read (on the thread that reads
// it, see LoadListing) or, for listing bytes, before the sections are read. The view is valid during the call
// only; the observer keeps copies of what it needs. Called on the reading thread: it must be quick and touch
// nothing that others use meanwhile.
class CodeLineObserver {
public:
    virtual ~CodeLineObserver() = default;
    virtual void codeLine(std::string_view line) = 0;
    // The lines [from, to) of `listing`, which follow those seen before, during the call only: by
    // default each through CodeLine. An observer that copies the lines may take their bytes at once.
    virtual void codeLines(const ListingText& listing, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) codeLine(listing.line(i));
    }
};

}  // namespace kavrel
