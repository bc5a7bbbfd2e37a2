// The pure pieces of the HTTP/1.0 client: URL splitting, the request's small encoders, and the
// response reader the socket feeds. None of them does any input or output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelvora/exception.h"

namespace zelvora {

class EHttpException : public Exception {
public:
    EHttpException(const std::string& message, int errorCode) : Exception(message), ErrorCode(errorCode) {}
    int ErrorCode;
};

struct TUrlParts {
    std::string Proto, User, Pass, Host, Port, Path;
};
// Splits a URL into scheme, user, password, host, port and path ("http://u:p@host:81/a/b?c").
TUrlParts ParseURL(const std::string& url);

// RFC 2045 Base64, padded, without line breaks.
std::string Base64Encode(const std::string& text);
// "Mon, 02 Jan 2006 15:04:05" for a date-time counted in days from 1899-12-30.
std::string RFC1123Date(double dateTime);

// What one response has told so far. The client owns it: some fields carry over from the
// previous response or request.
struct THttpResponseFields {
    int StatusCode = 0;
    std::string ReasonPhrase;
    int64_t ContentLength = 0;
    std::string ContentType;
    std::vector<std::string> ResponseHeader;
    std::vector<std::string> AuthChallenges;
    bool LocationFlag = false;
};

// How a response header ended.
enum class THeaderEnd {
    Normal,    // the empty line; the body follows
    NoHeader,  // the first line starts "<HTML>": the response is the document itself
    Redirect,  // the empty line after a "location" header; the rest is not read
};

class THttpResponseEvents {
public:
    virtual ~THttpResponseEvents() = default;
    virtual void ResponseHeaderBegin() = 0;
    virtual void ResponseLocation(const std::string& value) = 0;
    virtual void ResponseHeaderData() = 0;
    // The status is 400 or more: the client ends the connection; nothing more is read.
    virtual void ResponseErrorStatus() = 0;
    virtual void ResponseHeaderEnd(THeaderEnd how) = 0;
    virtual void ResponseBody(const char* data, int len) = 0;
    // The head cannot be read (a line or the whole head too long): nothing more is read; the
    // client ends the request with this reason.
    virtual void ResponseFailed(const std::string& reason) = 0;
};

// Splits the bytes of a response into header lines and body chunks. The socket receives
// straight into Space(); Commit() then hands the lines and chunks on. Header lines are held in
// an 8192-byte buffer. The head is bounded: a line that does not fit the buffer, more than
// kMaxHeadLines lines or more than kMaxHeadBytes bytes end the reading at once with
// ResponseFailed, so a server cannot make the client hold an endless head.
class THttpResponseParser {
public:
    static constexpr int kBufferSize = 8192;
    static constexpr int64_t kMaxHeadBytes = 256 * 1024;  // header lines with their line endings
    static constexpr int kMaxHeadLines = 1000;            // header lines before the empty one

    THttpResponseParser(THttpResponseFields& fields, THttpResponseEvents& events) : fields_(fields), events_(events) {}

    // A new response on a new connection: empty buffer, no line seen, reading the header.
    void Restart();
    // Nothing more is taken from this connection.
    void Stop() { mode_ = Mode::Done; }
    bool InBody() const { return mode_ == Mode::Body; }
    bool Full() const { return fill_ >= kBufferSize; }
    char* Space() { return buffer_ + fill_; }
    int Free() const { return kBufferSize - fill_; }
    void Commit(int received);
    // Copies bytes in and commits them, until all are taken or the reading has ended.
    void Feed(const char* data, size_t len);
    int LineCount() const { return lineCount_; }

private:
    enum class Mode { Header, Body, Done };
    void HeaderLine(const char* line, size_t len, size_t withEnding);
    void Consume(size_t n);
    void Fail(const char* reason);

    THttpResponseFields& fields_;
    THttpResponseEvents& events_;
    Mode mode_ = Mode::Header;
    char buffer_[kBufferSize + 1] = {};
    int fill_ = 0;
    int lineCount_ = 0;
    int64_t headBytes_ = 0;
};

}  // namespace zelvora
