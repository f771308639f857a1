// The one error type of Kavrel: its what() is the message the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace kavrel {

class KavrelError : public std::runtime_error {
public:
    explicit KavrelError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kavrel
