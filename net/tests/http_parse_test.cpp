// The pure pieces of the HTTP client: URL splitting, the request encoders, and the response
// reader, which must give the same result however the response is cut into packets.
#include <gtest/gtest.h>

#include "zelvora/net/http_parse.h"

using namespace zelvora;

TEST(ParseURLTest, SplitsEveryPart) {
    struct Row {
        const char* url;
        TUrlParts want;
    } rows[] = {
        {"http://user:pass@host:8080/dir/file.htm?x=1", {"http", "user", "pass", "host", "8080", "/dir/file.htm?x=1"}},
        {"http://host", {"http", "", "", "host", "", ""}},
        {"HTTP://Host/", {"HTTP", "", "", "Host", "", "/"}},
        {"/path/doc", {"http", "", "", "", "", "/path/doc"}},
        {"http:/path", {"http", "", "", "", "", "/path"}},
        {"host.example/x", {"", "", "", "host.example", "", "/x"}},
        {"host.example:81", {"", "", "", "host.example", "81", ""}},
        {"mailto:joe@example.com", {"mailto", "joe", "", "example.com", "", ""}},
        {"ftp://host:21", {"ftp", "", "", "host", "21", ""}},
        {"http://user@host/", {"http", "user", "", "host", "", "/"}},
        {"http://a:b:c@h:1/", {"http", "a", "b:c", "h", "1", "/"}},
        {"http://u:p@h/", {"http", "u", "p", "h", "", "/"}},
        {"", {}},
    };
    for (const Row& r : rows) {
        TUrlParts got = ParseURL(r.url);
        EXPECT_EQ(got.Proto, r.want.Proto) << r.url;
        EXPECT_EQ(got.User, r.want.User) << r.url;
        EXPECT_EQ(got.Pass, r.want.Pass) << r.url;
        EXPECT_EQ(got.Host, r.want.Host) << r.url;
        EXPECT_EQ(got.Port, r.want.Port) << r.url;
        EXPECT_EQ(got.Path, r.want.Path) << r.url;
    }
}

TEST(EncodersTest, Base64AndDates) {
    struct { const char* in; const char* out; } b64[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"user:pass", "dXNlcjpwYXNz"}, {"\xff\xfe", "//4="}};
    for (auto& r : b64) EXPECT_EQ(Base64Encode(r.in), r.out) << r.in;
    struct { double when; const char* text; } dates[] = {
        {0, "Sat, 30 Dec 1899 00:00:00"}, {36526.5, "Sat, 01 Jan 2000 12:00:00"},
        {45000.25, "Wed, 15 Mar 2023 06:00:00"}, {2.75, "Mon, 01 Jan 1900 18:00:00"}};
    for (auto& r : dates) EXPECT_EQ(RFC1123Date(r.when), r.text) << r.when;
}

namespace {

struct Outcome : THttpResponseEvents {
    THttpResponseFields fields;
    THttpResponseParser parser{fields, *this};
    std::vector<std::string> log;
    std::string body;
    std::string error;

    void ResponseHeaderBegin() override { log.push_back("begin"); }
    void ResponseLocation(const std::string& v) override { log.push_back("location " + v); }
    void ResponseHeaderData() override { log.push_back("data"); }
    void ResponseErrorStatus() override { log.push_back("error status"); }
    void ResponseHeaderEnd(THeaderEnd how) override {
        log.push_back(how == THeaderEnd::Normal ? "end" : how == THeaderEnd::NoHeader ? "end no header" : "end redirect");
    }
    void ResponseBody(const char* d, int n) override {
        if (log.back() != "body") log.push_back("body");
        body.append(d, size_t(n));
    }
    void ResponseFailed(const std::string& reason) override {
        log.push_back("failed");
        error = reason;
    }

    Outcome() = default;
    Outcome(const Outcome&) = delete;
    // Feeds the pieces in turn, as the socket would deliver them.
    explicit Outcome(const std::vector<std::string>& pieces) {
        parser.Restart();
        for (const std::string& p : pieces) parser.Feed(p.data(), p.size());
    }
    std::string Summary() const {
        std::string s = "status " + std::to_string(fields.StatusCode) + " [" + fields.ReasonPhrase + "] type [" +
                        fields.ContentType + "] length " + std::to_string(fields.ContentLength) + " location " +
                        std::to_string(fields.LocationFlag) + " error [" + error + "]\nlog:";
        for (auto& l : log) s += " <" + l + ">";
        s += "\nheader:";
        for (auto& h : fields.ResponseHeader) s += " <" + h + ">";
        s += "\nchallenges:";
        for (auto& h : fields.AuthChallenges) s += " <" + h + ">";
        return s + "\nbody: " + body;
    }
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Response {
    const char* name;
    std::string bytes;
    int status;
    std::string reason, type;
    int64_t length;
    std::vector<std::string> log;
    std::string body;
    std::string error;
};

const std::vector<Response>& Responses() {
    static const std::vector<Response> rows = {
        {"Ordinary", "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML\r\nContent-Length: 5\r\nServer: x\r\n\r\nhello", 200,
         "OK", "text/html", 5, {"begin", "data", "data", "data", "data", "end", "body"}, "hello", ""},
        {"LineFeedsOnly", "HTTP/1.0 200 OK\nX: y\n\nline1\r\nline2\n", 200, "OK", "", 0,
         {"begin", "data", "data", "end", "body"}, "line1\r\nline2\n", ""},
        {"ErrorStatusStopsReading",
         "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>gone</html>", 404, "Not Found", "", 0,
         {"begin", "data", "error status"}, "", ""},
        {"NoHeaderAtAll", "<hTmL>\r\n<body>x</body>\n\n</html>", 0, "", "text/html", 0,
         {"begin", "end no header", "body"}, "<hTmL>\r\n<body>x</body>\n\n</html>", ""},
        {"UnknownVersion", "HTTP/1.2 200 OK\r\nContent-Type: text/plain\r\n\r\nbody", 0, "", "text/plain", 0,
         {"begin", "data", "data", "end", "body"}, "body", ""},
        {"NoSpaceAfterColon", "HTTP/1.0 200 OK\r\nContent-Type:text/plain\r\n\r\n", 200, "OK", "ext/plain", 0,
         {"begin", "data", "data", "end"}, "", ""},
        {"Redirect", "HTTP/1.0 302 Found\r\nLocation: http://h/x\r\n\r\nignored body", 302, "Found", "", 0,
         {"begin", "data", "location http://h/x", "data", "end redirect"}, "", ""},
        {"StatusNotANumber", "HTTP/1.1 2x0 Odd\r\n\r\nx", 0, "Odd", "", 0, {"begin", "data", "end", "body"}, "x", ""},
        {"LengthNotANumber", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\nContent-Length: 99999999999999999999\r\n\r\n",
         200, "OK", "", 0, {"begin", "data", "data", "data", "end"}, "", ""},
        {"ShortStatusLine", "HTTP/1.0 200\r\n\r\n", 200, "", "", 0, {"begin", "data", "end"}, "", ""},
        {"LineTooLong", "HTTP/1.0 200 OK\r\n" + std::string(9000, 'a') + "\r\n\r\nbody", 200, "OK", "", 0,
         {"begin", "data", "failed"}, "", "HTTP line too long"},
    };
    return rows;
}

}  // namespace

[[maybe_unused]] void PrintTo(const Response& r, std::ostream* os) { *os << r.name; }

class ResponseReader : public ::testing::TestWithParam<Response> {};

TEST_P(ResponseReader, GivesTheSameResultAtEverySplit) {
    const Response& r = GetParam();
    Outcome whole({r.bytes});
    EXPECT_EQ(whole.fields.StatusCode, r.status);
    EXPECT_EQ(whole.fields.ReasonPhrase, r.reason);
    EXPECT_EQ(whole.fields.ContentType, r.type);
    EXPECT_EQ(whole.fields.ContentLength, r.length);
    EXPECT_EQ(whole.log, r.log);
    EXPECT_EQ(whole.body, r.body);
    EXPECT_EQ(whole.error, r.error);
    const std::string want = whole.Summary();
    for (size_t i = 1; i < r.bytes.size(); ++i) {
        Outcome split({r.bytes.substr(0, i), r.bytes.substr(i)});
        ASSERT_EQ(split.Summary(), want) << "split at " << i;
    }
    std::vector<std::string> bytes;
    for (char c : r.bytes) bytes.emplace_back(1, c);
    EXPECT_EQ(Outcome(bytes).Summary(), want) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Responses, ResponseReader, ::testing::ValuesIn(Responses()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseReaderTest, ChallengesAndHeaderLinesOfOneResponse) {
    Outcome o({"HTTP/1.0 200 OK\r\nWWW-Authenticate: Basic realm=\"a\"\r\nwww-authenticate: Digest x\r\n"
                      "NoColonHere\r\n\r\n"});
    EXPECT_EQ(o.fields.AuthChallenges, (std::vector<std::string>{"Basic realm=\"a\"", "Digest x"}));
    EXPECT_EQ(o.fields.ResponseHeader.size(), 4u);

    // The next response on the same reader replaces the challenges and the location flag.
    o.fields.LocationFlag = true;
    o.parser.Restart();
    o.parser.Feed("HTTP/1.0 200 OK\r\n\r\n", 19);
    EXPECT_TRUE(o.fields.AuthChallenges.empty());
    EXPECT_FALSE(o.fields.LocationFlag);
    EXPECT_EQ(o.log.back(), "end");
}

// The head's bounds, at their edge: what fits is read, one line or byte more fails before
// anything of the body is taken.
TEST(ResponseReaderTest, TheHeadIsBoundedInLinesAndBytes) {
    const std::string status = "HTTP/1.0 200 OK\r\n";
    // Fields of 8000 bytes each, the last one cut to reach the byte count wanted.
    auto bigHead = [&](int64_t bytes) {
        std::string head = status;
        while (int64_t(head.size()) < bytes) {
            size_t n = size_t(std::min<int64_t>(8000, bytes - int64_t(head.size())));
            head += "X: " + std::string(n - 5, 'v') + "\r\n";
        }
        return head;
    };
    struct Row {
        std::string head;
        std::string error;
    } rows[] = {
        {status + Repeat("X: y\r\n", 999), ""},
        {status + Repeat("X: y\r\n", 1000), "HTTP header has too many lines"},
        {status + Repeat("a\n", 999), ""},
        {bigHead(THttpResponseParser::kMaxHeadBytes), ""},
        {bigHead(THttpResponseParser::kMaxHeadBytes + 1), "HTTP header too large"},
        {status + std::string(8190, 'a') + "\r\n", ""},
        {status + std::string(8191, 'a') + "\r\n", "HTTP line too long"},
    };
    for (const Row& r : rows) {
        for (size_t piece : {size_t(7), size_t(1000), size_t(8192), r.head.size() + 6}) {
            std::vector<std::string> pieces;
            std::string all = r.head + "\r\nbody";
            for (size_t at = 0; at < all.size(); at += piece) pieces.push_back(all.substr(at, piece));
            Outcome o(pieces);
            EXPECT_EQ(o.error, r.error) << r.head.size() << " bytes in pieces of " << piece;
            EXPECT_EQ(o.body, r.error.empty() ? "body" : "") << r.head.size() << " bytes in pieces of " << piece;
        }
    }
}
