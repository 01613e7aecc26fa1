#pragma once
// The framework's exceptions. Anything that escapes an event handler reaches the application's
// UnhandledException event.
#include <stdexcept>
#include <string>

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string& message = "", int errorNumber = 0)
        : std::runtime_error(message), ErrorNumber(errorNumber) {}
    // The exception's class name, e.g. "IOException".
    virtual std::string ClassName() const { return "RuntimeException"; }
    int ErrorNumber;
};

class IOException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    std::string ClassName() const override { return "IOException"; }
};

class NilObjectException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    std::string ClassName() const override { return "NilObjectException"; }
};

// The framework's text for an exception object: class name, error number and message,
// e.g. "IOException (13): Permission denied".
std::string Str(const RuntimeException& e);
