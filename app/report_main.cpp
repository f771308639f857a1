// The report tool kavrel-report: the window's analysis and reports on standard output.
#include "cli/ReportTool.h"
#include "cli/StandardOutput.h"
#include "core/project/ProjectLoad.h"

#include <iostream>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

// A run lives for one report: the first touch of every fresh memory page is what its tables cost
// most (a page fault each, dearer still on a virtual machine). The heap is set up once so that
// the analysis threads share it, blocks below 32 MB come from it and go back to it for reuse
// instead of being handed to the system and asked for again, and it grows in one step whose
// range the system may back with large pages. The step is of address space only (what is never
// touched is never taken) and large enough for every table of a run: the 64 MB of before left the
// last 14 MB of a million-line listing's tables on small pages, some 3,500 page faults.
static void PrepareHeap() {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 256 << 20);
    void* first = std::malloc(1 << 20);  // grows the heap by the pad
    if (first == nullptr) return;
    constexpr std::uintptr_t largePage = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (std::uintptr_t(first) + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t end = std::uintptr_t(sbrk(0)) & ~(largePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(first);
}
#else
static void PrepareHeap() {}
#endif

using namespace kavrel;

int main(int argc, char** argv) {
#ifdef _WIN32
    // The report's bytes as they are: in text mode every LF would become CR LF, and a CSV line's
    // CR LF would end as CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // A reader that goes early (a pipe into head) makes a write fail with EPIPE, which ends the
    // output quietly, instead of ending the program with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // A closed standard output stays one: /dev/null opened for reading takes its place, so that
    // no file opened later becomes the output, and the first write fails as it would have.
    if (fcntl(1, F_GETFD) == -1 && errno == EBADF) {
        const int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (placeholder >= 0 && placeholder != 1) {
            dup2(placeholder, 1);
            close(placeholder);
        }
    }
#endif
    PrepareHeap();
    std::ios::sync_with_stdio(false);
    StandardOutputBuffer output;
    std::ostream out(&output);
    int exit = ListingFailed;
    try {
        std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        // The tables stay until the program ends, which gives all of its memory back at once.
        static ProjectAnalysis* const analysis = new ProjectAnalysis();
        exit = RunReportTool(arguments, out, std::cerr, *analysis);
        // The call graph is finished beside the report: a report that needs none does not wait for
        // it until here, where the program must not end halfway through it.
        if (analysis->callGraph.valid()) analysis->callGraph.wait();
    } catch (const std::bad_alloc&) {
        std::cerr << "kavrel-report: " << OutOfMemoryMessage("the report") << '\n';
    }
    // A report that did not reach its reader whole must not pass for one: a full disk, a closed
    // output. A reader that stopped reading early wanted no more.
    out.flush();
    if (output.finish() == StandardOutputBuffer::State::Failed) {
        std::cerr << "kavrel-report: the report could not be written to standard output: " << output.failure()
                  << '\n';
        return ListingFailed;
    }
    return exit;
}
