// Asking for memory before it is used, where a table is visited in another order than it lies.
#pragma once

namespace kavrel {

// Asks for the cache line at `address` to be brought near the processor; a hint only, which
// compilers without it leave out.
inline void AskForMemory(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace kavrel
