// libFuzzer entry point of the baseline target.
#include "fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

using namespace kavrel;

// Runs FuzzBaseline on one input, printing a broken property's message before ending the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        kavrel_fuzz::FuzzBaseline(data, size);
    } catch (const kavrel_fuzz::FuzzFinding& finding) {
        std::fprintf(stderr, "FINDING: %s\n", finding.what());
        // A normal return here would make libFuzzer count the input as passed.
        std::abort();
    }
    return 0;
}
