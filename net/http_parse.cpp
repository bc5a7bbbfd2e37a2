/*
 * Parses URLs into their parts, encodes Base64, formats dates for HTTP headers, and reads an HTTP
 * response head line by line from a fixed buffer. The response reader is fed received bytes
 * through Space/Free and Commit, or through Feed. It moves from Header to Body to Done and reports
 * each step to its events object: head begin, each head line, a location, an error status, the
 * head's end, body chunks and failures. Once the head ends, later bytes are handed on as body
 * without being kept; after Done they are dropped. Restart must run before each new response.
 */
#include "text.h"
#include "zelvora/net/http_parse.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace zelvora {

namespace {

// A number made of decimal digits only, within 0..limit.
bool DecimalNumber(const std::string& text, int64_t limit, int64_t& value) {
    // At most 18 digits, so v stays below 10^18 and cannot overflow int64_t; an empty text is no
    // number.
    if (text.empty() || text.size() > 18) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > limit) return false;
    value = v;
    return true;
}

}  // namespace

TUrlParts ParseURL(const std::string& url) {
    TUrlParts r;
    if (url.empty()) return r;
    size_t p;  // characters that belong to the scheme part
    size_t sep = url.find("://");
    if (sep != std::string::npos) {
        r.Proto = url.substr(0, sep);
        p = sep + 3;
    } else if (url[0] == '/') {
        r.Proto = "http";
        if (url.size() > 1 && url[1] != '/') {
            r.Path = url;
            return r;
        }
        p = 1;
    } else if (Lower(url.substr(0, 5)) == "http:") {
        r.Proto = "http";
        if (url.size() > 6 && url[6] != '/') {
            r.Path = url.substr(5);
            return r;
        }
        p = 6;
    } else if (Lower(url.substr(0, 7)) == "mailto:") {
        r.Proto = "mailto";
        p = url.find(':') + 1;
    } else {
        p = 0;
    }
    std::string rest = p < url.size() ? url.substr(p) : std::string();
    size_t slash = rest.find('/');
    std::string authority = rest;
    if (slash != std::string::npos) {
        r.Path = rest.substr(slash);
        authority = rest.substr(0, slash);
    }
    // 1-based positions, 0 when absent.
    size_t c = authority.rfind(':') == std::string::npos ? 0 : authority.rfind(':') + 1;
    size_t a = authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1;
    std::string userInfo;
    if (c == 0 && a == 0) {
        r.Host = authority;
        return r;
    }
    // A ':' after the '@' marks a port. With "u:p@host" the last ':' comes before the '@' (c = 2,
    // a = 4), so the else branch takes host "host" and user information "u:p".
    if (c > a) {
        r.Port = authority.substr(c);
        r.Host = authority.substr(a, c - 1 - a);
        if (a == 0) return r;
        userInfo = authority.substr(0, a - 1);
    } else {
        r.Host = authority.substr(a);
        userInfo = authority.substr(0, a - 1);
    }
    // Only the first ':' splits user from password, so a password may itself hold colons.
    size_t colon = userInfo.find(':');
    if (colon == std::string::npos) {
        r.User = userInfo;
    } else {
        r.User = userInfo.substr(0, colon);
        r.Pass = userInfo.substr(colon + 1);
    }
    return r;
}

// Three bytes become four alphabet characters. A tail of one byte ends in "==" and a tail of two
// bytes in "=", so "Man" gives "TWFu" and "Ma" gives "TWE=".
std::string Base64Encode(const std::string& text) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        uint32_t v = (uint32_t(uint8_t(text[i])) << 16) | (uint32_t(uint8_t(text[i + 1])) << 8) | uint8_t(text[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t left = text.size() - i;
    if (left > 0) {
        uint32_t v = uint32_t(uint8_t(text[i])) << 16;
        if (left == 2) v |= uint32_t(uint8_t(text[i + 1])) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += left == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Takes a day count whose fraction is the time of day, with 1899-12-30 as day 0. It formats it as
// "Thu, 01 Jan 1970 00:00:00" without a time zone; SendRequest appends " GMT".
std::string RFC1123Date(double dateTime) {
    int64_t days = int64_t(dateTime);  // whole days, toward zero
    double fraction = dateTime - double(days);
    // Before day 0 the fraction is negative; its size still gives the time of day.
    if (fraction < 0) fraction = -fraction;
    // Rounded to the nearest second: 0.5 gives 43200, which is 12:00:00.
    int64_t secondsOfDay = int64_t(fraction * 86400.0 + 0.5);
    // A fraction just under 1 would round to 86400 and print as 24:00:00; it is held at 23:59:59
    // instead.
    if (secondsOfDay >= 86400) secondsOfDay = 86399;
    // Civil date from days since 1970-01-01 (1899-12-30 is 25569 days before it).
    int64_t z = days - 25569 + 719468;
    // The days are shifted so that 0 is 0000-03-01 and counted in 400-year eras of 146097 days;
    // for negative z the division rounds down. For 25569 (1970-01-01): z = 719468, era 4, doe
    // 135080, yoe 369, doy 306, mp 10, d 1, m 1. Because the year runs from March, y becomes 1969
    // + 1 = 1970.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    static const char dayNames[] = "MonTueWedThuFriSatSun";
    static const char monthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Day 0 was a Saturday, index 5 counting from Monday: (0 - 2) % 7 + 7 gives 5. Adding 7 before
    // the second % 7 keeps the index in 0..6 for days before day 2, whose remainder is negative in
    // C++.
    int64_t dayIndex = ((days - 2) % 7 + 7) % 7;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3s, %02d %.3s %04d %02d:%02d:%02d", dayNames + dayIndex * 3, int(d),
                  monthNames + (m - 1) * 3, int(y), int(secondsOfDay / 3600), int(secondsOfDay / 60 % 60),
                  int(secondsOfDay % 60));
    return buf;
}

// ---- the response reader -------------------------------------------------------------------

void THttpResponseParser::Restart() {
    // A new response starts with head lines, and the line and byte counts that bound the head
    // begin again.
    mode_ = Mode::Header;
    fill_ = 0;
    lineCount_ = 0;
    headBytes_ = 0;
}

// Ends the response: nothing already buffered or fed later is read.
void THttpResponseParser::Fail(const char* reason) {
    mode_ = Mode::Done;
    fill_ = 0;
    events_.ResponseFailed(reason);
}

void THttpResponseParser::Consume(size_t n) {
    // Moves the unread bytes after the first n to the buffer's start; n must not exceed fill_.
    std::memmove(buffer_, buffer_ + n, size_t(fill_) - n);
    fill_ -= int(n);
}

// Copies as much as fits, commits it and goes on with the rest, so each piece is processed before
// the next is copied. Once the response is done, the remaining input is left unread.
void THttpResponseParser::Feed(const char* data, size_t len) {
    while (len > 0 && mode_ != Mode::Done) {
        size_t n = std::min(len, size_t(Free()));
        std::memcpy(Space(), data, n);
        data += n;
        len -= n;
        Commit(int(n));
    }
}

void THttpResponseParser::Commit(int received) {
    if (received <= 0) return;
    fill_ += received;
    // Keeps the buffered text zero-terminated after its last byte.
    buffer_[fill_] = 0;
    if (mode_ == Mode::Done) {
        fill_ = 0;
        return;
    }
    // In the body every received byte goes straight on and the buffer empties again.
    if (mode_ == Mode::Body) {
        int n = fill_;
        fill_ = 0;
        events_.ResponseBody(buffer_, n);
        return;
    }
    // Each pass hands over one whole line. HeaderLine either removes it from the buffer or
    // switches mode, so the loop ends when no line end remains or the head is over.
    while (fill_ > 0 && mode_ == Mode::Header) {
        char* lf = static_cast<char*>(std::memchr(buffer_, '\n', size_t(fill_)));
        if (!lf) {
            // A full buffer without a line end can never become a line.
            if (Full()) Fail("HTTP line too long");
            return;  // wait for the rest of the line
        }
        size_t withEnding = size_t(lf - buffer_) + 1;
        size_t len = withEnding - 1;
        // The line's length without its "\n" or "\r\n"; withEnding counts both, so "OK\r\n" gives
        // len 2 and withEnding 4.
        if (len > 0 && buffer_[len - 1] == '\r') --len;
        if (len > 0) {  // the empty line ends the head and is never too much
            headBytes_ += int64_t(withEnding);
            // lineCount_ still holds the lines before this one; HeaderLine counts this one.
            if (lineCount_ >= kMaxHeadLines) return Fail("HTTP header has too many lines");
            if (headBytes_ > kMaxHeadBytes) return Fail("HTTP header too large");
        }
        std::string line(buffer_, len);
        HeaderLine(line.data(), line.size(), withEnding);
    }
    // A failure or an error status inside HeaderLine leaves bytes behind, and they are dropped.
    if (mode_ == Mode::Done) fill_ = 0;
}

void THttpResponseParser::HeaderLine(const char* data, size_t len, size_t withEnding) {
    std::string line(data, len);
    // True for the first line of each response after Restart.
    if (lineCount_++ == 0) {
        // What a response says about redirection and authentication is its own.
        fields_.LocationFlag = false;
        fields_.AuthChallenges.clear();
        events_.ResponseHeaderBegin();
    }

    // The first six characters are upper-cased, so "<html>" matches too.
    std::string start = line.substr(0, 6);
    for (char& c : start) c = char(std::toupper(uint8_t(c)));
    if (start == "<HTML>") {
        // No header at all: the document starts with this line, line ending included.
        if (fields_.ContentType.empty()) fields_.ContentType = "text/html";
        mode_ = Mode::Body;
        events_.ResponseHeaderEnd(THeaderEnd::NoHeader);
        // The buffer still holds this line, which was not consumed, so it goes out as the start of
        // the body.
        int n = fill_;
        fill_ = 0;
        // A ResponseHeaderEnd handler may have stopped the parser; then no body is handed on.
        if (mode_ == Mode::Body) events_.ResponseBody(buffer_, n);
        return;
    }

    // The line has been copied, so its bytes may leave the buffer now.
    Consume(withEnding);
    if (!line.empty()) {
        fields_.ResponseHeader.push_back(line);
        if (line.compare(0, 8, "HTTP/1.0") == 0 || line.compare(0, 8, "HTTP/1.1") == 0) {
            int64_t code = 0;
            // A code that is not a decimal number leaves no status (0); the request then ends
            // like one without a header.
            fields_.StatusCode = DecimalNumber(line.size() > 9 ? line.substr(9, 3) : "", 999, code) ? int(code) : 0;
            // Columns are fixed: "HTTP/1.1 404 Not Found" gives the code "404" from positions 9 to
            // 11 and the reason "Not Found" from 13.
            fields_.ReasonPhrase = line.size() > 13 ? line.substr(13) : "";
        } else if (size_t k = line.find(':'); k != std::string::npos) {
            std::string name = Lower(line.substr(0, k));
            std::string value = k + 2 <= line.size() ? line.substr(k + 2) : "";  // one character skipped unread
            if (name == "location") {
                fields_.LocationFlag = true;
                events_.ResponseLocation(value);
            } else if (name == "content-length") {
                int64_t n = 0;
                // Lengths above INT64_MAX / 16 count as bad.
                if (DecimalNumber(value, INT64_MAX / 16, n)) fields_.ContentLength = n;  // a bad length is ignored
            } else if (name == "content-type") {
                fields_.ContentType = Lower(value);
            } else if (name == "www-authenticate") {
                fields_.AuthChallenges.push_back(value);
            }
        }
        events_.ResponseHeaderData();
        // Every line after a status of 400 or more passes this check, but the mode changes only
        // once. The error-status event ends the head here, and no body is read.
        if (fields_.StatusCode >= 400 && mode_ == Mode::Header) {
            mode_ = Mode::Done;
            events_.ResponseErrorStatus();
        }
        return;
    }

    // The empty line ends the header.
    if (fields_.LocationFlag) {
        mode_ = Mode::Done;
        fill_ = 0;
        lineCount_ = 0;
        events_.ResponseHeaderEnd(THeaderEnd::Redirect);
        return;
    }
    mode_ = Mode::Body;
    events_.ResponseHeaderEnd(THeaderEnd::Normal);
    // Bytes that came with the head are the body's first bytes, unless a ResponseHeaderEnd handler
    // stopped the parser.
    if (fill_ > 0 && mode_ == Mode::Body) {
        int n = fill_;
        fill_ = 0;
        events_.ResponseBody(buffer_, n);
    }
}

}  // namespace zelvora
