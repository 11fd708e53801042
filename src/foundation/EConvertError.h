#pragma once

#include <stdexcept>
#include <string>

// Raised when a text that must be a number is not one (StrToIntOrZero). The
// callers' own error handling shows it through the message routine.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const std::string &what) : std::runtime_error(what) {}
};
