#pragma once
// The kit's libcurl transfer classes (libcurl easy interface). Subclasses override the Event_ handlers.
// Every transfer is bounded: a connect time-out, an abort when it stalls, a total time limit, a cap on
// the reply (the handlers hold it in memory), and http and https only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "curl/HttpStatus.h"
#include "curl/TransferLimits.h"

class CURLMBS {
public:
    CURLMBS();
    virtual ~CURLMBS();
    CURLMBS(const CURLMBS&) = delete;
    CURLMBS& operator=(const CURLMBS&) = delete;

    void OptionURL(const std::string& url);
    void OptionCustomRequest(const std::string& method);
    void OptionVerbose(bool on);
    // The whole transfer's time limit in seconds (kCurlTotalSeconds until set).
    void OptionTimeOut(long seconds);
    // Sends a request body supplied by Read (libcurl's upload; PUT unless a custom request is set).
    void OptionUpload(bool on);
    // Header lines handed to libcurl unchanged, in order, empty ones included. A line holding CR or LF
    // fails the transfer before anything is sent.
    void SetOptionHTTPHeader(const std::vector<std::string>& lines);
    // libcurl form codes: 1 CURLFORM_COPYNAME, 4 CURLFORM_COPYCONTENTS, 10 CURLFORM_FILE.
    // Adds one multipart part (name + contents, or name + file path); 0 on success. Perform opens the
    // file without blocking and sends it only when it is a regular file; otherwise the transfer fails
    // with CURLE_READ_ERROR (26) before anything is sent, its error text saying why. The file's length
    // when it was opened is what is sent: one cut short meanwhile ends the transfer with the reason.
    int FormAdd(int option1, const std::string& value1, int option2, const std::string& value2);
    // Completes the form; the transfer then sends it as a multipart/form-data POST, parts in order.
    int FormFinish();
    // Runs the transfer on the calling thread; libcurl's result code (0 = success). A reply longer than
    // kMaxReplyBytes ends it with CURLE_FILESIZE_EXCEEDED (63), announced or not.
    int Perform();
    // After Perform: the HTTP status of the reply (0 when none arrived) and libcurl's error text.
    int HTTPStatus() const;
    std::string LastErrorMessage() const;

    // One received chunk; return the number of bytes taken.
    virtual int64_t Event_Write(const std::string& data);
    // Request body wanted (at most `size` bytes); return the text to send ("" = end).
    virtual std::string Event_Read(int64_t size);
    // One verbose trace text (libcurl's info type and text).
    virtual void Event_DebugMessage(int infoType, const std::string& text);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The kit's TLS-capable variant; same interface.
class CURLSMBS : public CURLMBS {};
