// The one error type of Kavrel: its what() is the message the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace kavrel {

class KavrelError : public std::runtime_error {
public:
    explicit KavrelError(const std::string& message) : std::runtime_error(message) {}
};

// What the user reads when memory ran out (std::bad_alloc): "Out of memory: <what> needs more
// memory than the system gives." The work is given up; the program goes on.
inline std::string OutOfMemoryMessage(const std::string& what) {
    return "Out of memory: " + what + " needs more memory than the system gives.";
}

}  // namespace kavrel
