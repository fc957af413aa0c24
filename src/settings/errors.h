// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two kinds of error the program reports through its standard error report.
#include <stdexcept>
#include <string>
#include <string_view>

namespace mivo {

// A stored or typed number (or colour text) that is not one: "'%s' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(std::string_view text)
        : std::runtime_error("'" + std::string(text) + "' is not a valid integer value") {}
};

// set.ini could not be written: "Unable to write to %s" with the full path.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(std::string_view path)
        : std::runtime_error("Unable to write to " + std::string(path)) {}
};

}  // namespace mivo
