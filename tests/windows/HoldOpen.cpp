// Holds a file open for writing, sharing nothing, as a compiler writing its listing does.
// Usage: HoldOpen FILE READY_FILE RELEASE_FILE
// Opens FILE (which must exist; it is not truncated), then creates READY_FILE, then waits until
// RELEASE_FILE exists (at most two minutes) and closes FILE. Exit code 0, or 1 when FILE could
// not be opened.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: HoldOpen FILE READY_FILE RELEASE_FILE\n");
        return 2;
    }
    HANDLE held =
        CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "HoldOpen: cannot open %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    HANDLE ready =
        CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    for (int waited = 0; waited < 1200; ++waited) {
        if (GetFileAttributesA(argv[3]) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(100);
    }
    CloseHandle(held);
    return 0;
}
