// The one base of every error this system raises, and a small message formatter.
//
// Every error carries its message text exactly as the user will read it. Layers derive their
// own classes (EInvalidGraphic, ESocketException, ...) from Exception so a caller can catch
// all of them at one place, as the application's error box does.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelvora {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Fills the conversions of a message template from left to right: %s, %d, %u and %x each take
// the next argument as it is given (callers convert numbers with std::to_string or Hex);
// %% is a percent sign. Missing arguments leave the conversion empty; extra ones are ignored.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace zelvora
