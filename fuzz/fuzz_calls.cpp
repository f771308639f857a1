// libFuzzer entry point of the call graph target.
#include "fuzz/FuzzCalls.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        kavrel_fuzz::FuzzCalls(data, size);
    } catch (const kavrel_fuzz::CallsFinding& finding) {
        std::fprintf(stderr, "FINDING: %s\n", finding.what());
        std::abort();
    }
    return 0;
}
