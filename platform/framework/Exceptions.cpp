/*
 * Builds an exception's text from its class name, error number and any nonempty message.
 */
#include "framework/Exceptions.h"

std::string Str(const RuntimeException& e) {
    std::string text = e.ClassName() + " (" + std::to_string(e.ErrorNumber) + ")";
    std::string message = e.what();
    if (!message.empty()) text += ": " + message;
    return text;
}
