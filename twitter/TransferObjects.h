#pragma once
// The two transfer classes: replies collected, the trace copied to the system log (secrets masked).
#include <cstdint>
#include <string>

#include "kit/CURL.h"

class MyCURL : public CURLMBS {
public:
    std::string data;    // request body waiting to be sent (never filled)
    std::string output;  // the reply body

    std::string Event_Read(int64_t size) override;
    void Event_DebugMessage(int infoType, const std::string& text) override;
    int64_t Event_Write(const std::string& chunk) override;
};

class UploadCURL : public CURLSMBS {
public:
    std::string result;  // the reply body

    int64_t Event_Write(const std::string& chunk) override;
    void Event_DebugMessage(int infoType, const std::string& text) override;
    void Constructor() {}
};
