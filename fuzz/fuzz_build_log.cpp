// libFuzzer entry point of the build log target.
#include "fuzz/FuzzBuildLog.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        kavrel_fuzz::FuzzBuildLog(data, size);
    } catch (const kavrel_fuzz::BuildLogFinding& finding) {
        std::fprintf(stderr, "FINDING: %s\n", finding.what());
        std::abort();
    }
    return 0;
}
