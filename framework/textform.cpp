/*
 * Converts forms between a line-oriented text syntax and a tagged binary stream, and reads the
 * root class name from text. Text passes through Lexer, which turns characters into tokens and
 * counts lines, into Compiler, a recursive-descent parser that keeps one token of lookahead and
 * appends the binary encoding as it parses. The reverse direction reads the binary through a
 * TBytesStream and writes indented text, refusing any name or value that would not read back as
 * the same bytes. Both directions cap nesting with kMaxDepth, so over-deep input fails with
 * EFilerError instead of recursing without bound.
 */
#include "zelvora/framework/textform.h"

#include <cstring>

#include "zelvora/bytes.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/stream.h"

namespace zelvora {

namespace {

// Every binary form starts with these four bytes: Compile writes them first, and the
// binary-to-text side refuses a stream that does not start with them.
constexpr char kSignature[4] = {'Z', 'L', 'F', '1'};
// Components, lists and sets nest at most this deep, in text and in binary.
constexpr int kMaxDepth = TReader::kMaxDepth;

bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
// ASCII-only case-insensitive equality, so keywords such as "END" or "True" match in any case,
// while non-ASCII bytes must match exactly.
bool SameWord(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// --- text to binary ----------------------------------------------------------------------

enum class Tok { End, Ident, Integer, String, Bytes, Symbol };

// line is where the token starts, which Compiler uses in its messages; number is set only for
// Integer tokens.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, string bytes, block bytes, or the symbol
    int64_t number = 0;
    int line = 1;
};

class Lexer {
public:
    explicit Lexer(const std::string& text) : s_(text) {}

    // Reads one token after skipping spaces, comments and line ends; at the end of the text it
    // returns a token of kind End rather than failing.
    Token Next() {
        SkipSpace(true);
        Token t;
        t.line = line_;
        if (pos_ >= s_.size()) return t;
        char c = s_[pos_];
        if (IsIdentStart(c)) {
            t.kind = Tok::Ident;
            size_t start = pos_;
            // A dot joins identifier parts only when a letter or underscore follows it, so
            // "Font.Name" is one token, while "A." stops before the dot, which then fails as an
            // unexpected character.
            while (pos_ < s_.size() && (IsIdentChar(s_[pos_]) || (s_[pos_] == '.' && pos_ + 1 < s_.size() &&
                                                                     IsIdentStart(s_[pos_ + 1]))))
                ++pos_;
            t.text = s_.substr(start, pos_ - start);
        } else if ((c >= '0' && c <= '9') || c == '$' || c == '-') {
            t.kind = Tok::Integer;
            t.number = ReadInteger();
        } else if (c == '\'' || c == '#') {
            t.kind = Tok::String;
            t.text = ReadString();
        } else if (c == '{') {
            t.kind = Tok::Bytes;
            t.text = ReadBytes();
        } else if (std::strchr("=:[](),", c)) {
            t.kind = Tok::Symbol;
            t.text = std::string(1, c);
            ++pos_;
        } else {
            Fail(Format("Unexpected character '%s'", {std::string(1, c)}));
        }
        return t;
    }

    // Reports the lexer's current line, which is past the token's first line when a string or
    // block spans lines.
    [[noreturn]] void Fail(const std::string& message) const {
        throw EFilerError(Format("line %d: %s", {std::to_string(line_), message}));
    }

private:
    // Spaces, tabs, comments and (when newlines is set) line ends.
    void SkipSpace(bool newlines) {
        // A "//" comment runs up to the newline but leaves it in place, so the newline is still
        // counted when line ends are skipped.
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\n' && newlines) {
                ++pos_;
                ++line_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else {
                return;
            }
        }
    }

    // Accepts decimal or $hex after an optional '-', e.g. "-$10" gives -16; the result always fits
    // a signed 32-bit value.
    int64_t ReadInteger() {
        bool negative = false;
        if (s_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        int64_t value = 0;
        bool digits = false;
        if (pos_ < s_.size() && s_[pos_] == '$') {
            ++pos_;
            while (pos_ < s_.size() && IsHexDigit(s_[pos_])) {
                value = value * 16 + HexValue(s_[pos_++]);
                digits = true;
                // Checking after each digit keeps value from overflowing int64, however many
                // digits follow.
                if (value > 0xFFFFFFFFll) Fail("Integer out of range");
            }
            // Positive hex above INT32_MAX is taken as its 32-bit two's-complement value, e.g.
            // $8000000F becomes -2147483633; a negated hex value is not wrapped and must fit as it
            // is.
            if (!negative && value > INT32_MAX) value -= 0x100000000ll;  // $FFFFFFFF is -1
        } else {
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
                value = value * 10 + (s_[pos_++] - '0');
                digits = true;
                // 0x80000000 is let through so that "-2147483648" can be negated into range;
                // without the sign, the final check refuses 2147483648.
                if (value > 0x80000000ll) Fail("Integer out of range");
            }
        }
        if (!digits) Fail("Integer expected");
        // Digits running into letters, as in "12ab" or "$FG", are refused rather than split into
        // two tokens.
        if (pos_ < s_.size() && IsIdentChar(s_[pos_])) Fail("Integer expected");
        if (negative) value = -value;
        if (value < INT32_MIN || value > INT32_MAX) Fail("Integer out of range");
        return value;
    }

    // Quoted pieces and #n codes, adjacent or joined by "+" at the end of a line.
    std::string ReadString() {
        std::string out;
        for (;;) {
            // At the end of the text c is '\0', which starts neither kind of piece and so fails
            // with "String expected".
            char c = pos_ < s_.size() ? s_[pos_] : '\0';
            if (c == '\'') {
                ++pos_;
                for (;;) {
                    // A quoted piece must close on its own line; to go on to the next line, the
                    // text needs a closing quote and '+'.
                    if (pos_ >= s_.size() || s_[pos_] == '\n') Fail("Unterminated string");
                    if (s_[pos_] == '\'') {
                        // Two quotes inside a piece stand for one quote character, e.g. 'It''s'
                        // yields It's.
                        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                            out += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    out += s_[pos_++];
                }
            } else if (c == '#') {
                ++pos_;
                // The code is read by ReadInteger, so #$41 and #65 both give 'A'; codes below 0 or
                // above 255 are refused.
                int64_t code = ReadInteger();
                if (code < 0 || code > 255) Fail("Character code out of range");
                out += char(uint8_t(code));
            } else {
                Fail("String expected");
            }
            // Only same-line spaces and comments are skipped here, so a piece followed by a bare
            // line break ends the string.
            SkipSpace(false);
            if (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) continue;
            if (pos_ < s_.size() && s_[pos_] == '+') {
                ++pos_;
                // After '+', line ends are skipped too, so the next piece may start on a following
                // line; if none follows, the next round fails with "String expected".
                SkipSpace(true);
                continue;
            }
            return out;
        }
    }

    std::string ReadBytes() {
        ++pos_;  // '{'
        std::string out;
        int high = -1;
        // Whitespace and line ends may fall anywhere, even between the two digits of one byte as
        // in {0 A}; the pairing of digits is checked only at the closing brace.
        for (;;) {
            if (pos_ >= s_.size()) Fail("Unterminated binary block");
            char c = s_[pos_++];
            if (c == '}') break;
            if (c == '\n') {
                ++line_;
            } else if (IsHexDigit(c)) {
                if (high < 0) {
                    high = HexValue(c);
                } else {
                    out += char(uint8_t(high * 16 + HexValue(c)));
                    high = -1;
                }
            } else if (c != ' ' && c != '\t' && c != '\r') {
                Fail("Hex digit expected in binary block");
            }
        }
        if (high >= 0) Fail("Odd number of hex digits in binary block");
        return out;
    }

    // A reference to the caller's text, which must stay alive as long as the Lexer is used.
    const std::string& s_;
    size_t pos_ = 0;
    int line_ = 1;
};

class Compiler {
public:
    // Reads the first token, so tok_ always holds the next unconsumed token, the lookahead that
    // every parse step inspects.
    explicit Compiler(const std::string& text) : lex_(text) { Advance(); }

    std::vector<uint8_t> Compile() {
        out_.assign(kSignature, kSignature + 4);
        // The root counts as depth 1, so at most kMaxDepth levels of components are accepted.
        Component(1);
        // Text after the root's "end", such as a second "object", is refused rather than ignored.
        if (tok_.kind != Tok::End) Fail("End of text expected after the root's \"end\"");
        return std::move(out_);
    }

    // Parses only the header "object [name:] class" and reads no further, so errors in the body do
    // not affect the result.
    std::string RootClass() {
        ExpectWord("object");
        std::string first = ExpectIdent("Class name");
        if (IsSymbol(":")) {
            Advance();
            return ExpectIdent("Class name");
        }
        return first;
    }

private:
    void Advance() { tok_ = lex_.Next(); }
    [[noreturn]] void Fail(const std::string& message) const {
        // Uses the line of the lookahead token, so an error is reported where the offending token
        // begins.
        throw EFilerError(Format("line %d: %s", {std::to_string(tok_.line), message}));
    }
    bool IsSymbol(const char* s) const { return tok_.kind == Tok::Symbol && tok_.text == s; }
    bool IsWord(const char* w) const { return tok_.kind == Tok::Ident && SameWord(tok_.text, w); }
    void ExpectWord(const char* w) {
        if (!IsWord(w)) Fail(Format("\"%s\" expected", {w}));
        Advance();
    }
    void ExpectSymbol(const char* s) {
        if (!IsSymbol(s)) Fail(Format("\"%s\" expected", {s}));
        Advance();
    }
    // Dots are allowed only when dotted is set, which Component does for property names; class
    // names, component names and set elements must be plain.
    std::string ExpectIdent(const char* what, bool dotted = false) {
        if (tok_.kind != Tok::Ident || (!dotted && tok_.text.find('.') != std::string::npos))
            Fail(Format("%s expected", {what}));
        std::string text = tok_.text;
        Advance();
        return text;
    }

    // Writes a length byte and then the bytes; Value also uses it for strings, which it keeps to
    // 255 bytes before calling it.
    void Short(const std::string& text) {
        if (text.size() > 255) Fail("Name longer than 255 characters");
        out_.push_back(uint8_t(text.size()));
        out_.insert(out_.end(), text.begin(), text.end());
    }
    void Tag(TValueTag tag) { out_.push_back(tag); }
    // Writes a 32-bit little-endian length, used for long strings and binary blocks.
    void Count(size_t n) {
        if (n > UINT32_MAX) Fail("Value too long");
        uint8_t b[4];
        PutLE32(b, uint32_t(n));
        out_.insert(out_.end(), b, b + 4);
    }

    // Emits the class name and then the component name, which is empty when the header has no
    // colon, then the properties, a vaNull marker, the children and a second vaNull ending the
    // children list. In "object T" the single identifier is the class; in "object A: T" the first
    // identifier becomes the name.
    void Component(int depth) {
        if (depth > kMaxDepth) Fail("Components nest too deep");
        ExpectWord("object");
        std::string name, className = ExpectIdent("Class name");
        if (IsSymbol(":")) {
            Advance();
            name = className;
            className = ExpectIdent("Class name");
        }
        Short(className);
        Short(name);
        // The properties end at the first "object" or "end"; any other token, such as a number,
        // leaves this loop and fails at ExpectWord with "\"end\" expected".
        while (tok_.kind == Tok::Ident && !IsWord("object") && !IsWord("end")) {
            Short(ExpectIdent("Property name", true));
            ExpectSymbol("=");
            Value(depth);
        }
        Tag(vaNull);
        while (IsWord("object")) Component(depth + 1);
        ExpectWord("end");
        Tag(vaNull);
    }

    // Writes one value from the current token and consumes it with the Advance at the end; lists
    // and sets consume their inner tokens as they go and leave their closing bracket to that
    // Advance. depth is the component's depth plus one for each enclosing list.
    void Value(int depth) {
        switch (tok_.kind) {
        case Tok::Integer: {
            int64_t v = tok_.number;
            uint8_t b[4];
            // The narrowest encoding is chosen: -128..127 take one byte, -32768..32767 two
            // little-endian bytes (e.g. -129 gives vaInt16 7F FF), and anything else four.
            if (v >= INT8_MIN && v <= INT8_MAX) {
                Tag(vaInt8);
                out_.push_back(uint8_t(int8_t(v)));
            } else if (v >= INT16_MIN && v <= INT16_MAX) {
                Tag(vaInt16);
                PutLE16(b, uint16_t(int16_t(v)));
                out_.insert(out_.end(), b, b + 2);
            } else {
                Tag(vaInt32);
                PutLE32(b, uint32_t(int32_t(v)));
                out_.insert(out_.end(), b, b + 4);
            }
            break;
        }
        case Tok::String:
            // Up to 255 bytes fit a short string after vaString; longer text takes vaLString with
            // a 4-byte count.
            if (tok_.text.size() <= 255) {
                Tag(vaString);
                Short(tok_.text);
            } else {
                Tag(vaLString);
                Count(tok_.text.size());
                out_.insert(out_.end(), tok_.text.begin(), tok_.text.end());
            }
            break;
        case Tok::Bytes:
            Tag(vaBinary);
            Count(tok_.text.size());
            out_.insert(out_.end(), tok_.text.begin(), tok_.text.end());
            break;
        case Tok::Ident:
            // "object" and "end" are refused so that a missing value is reported at that keyword;
            // dotted names are refused because the binary side accepts only undotted identifiers
            // as values.
            if (tok_.text.find('.') != std::string::npos || IsWord("object") || IsWord("end")) Fail("Value expected");
            if (SameWord(tok_.text, "true")) {
                Tag(vaTrue);
            } else if (SameWord(tok_.text, "false")) {
                Tag(vaFalse);
            } else if (SameWord(tok_.text, "nil")) {
                Tag(vaNil);
            } else {
                Tag(vaIdent);
                Short(tok_.text);
            }
            break;
        case Tok::Symbol:
            if (IsSymbol("[")) {
                Advance();
                Tag(vaSet);
                // Elements are identifiers separated by commas: a trailing comma leaves "]" where
                // an element is expected, and "[a b]" fails on the missing ",".
                while (!IsSymbol("]")) {
                    Short(ExpectIdent("Set element"));
                    if (!IsSymbol("]")) ExpectSymbol(",");
                }
                // A zero-length name ends the set in the binary form.
                Short("");
                break;
            }
            if (IsSymbol("(")) {
                // The limit is checked before '(' is consumed, so the error names the line of the
                // list that is one level too deep.
                if (depth > kMaxDepth) Fail("Values nest too deep");
                Advance();
                Tag(vaList);
                // Items are separated only by whitespace; reaching the end of the text, "object"
                // or "end" means the ")" is missing.
                while (!IsSymbol(")")) {
                    if (tok_.kind == Tok::End || IsWord("object") || IsWord("end")) Fail("\")\" expected");
                    Value(depth + 1);
                }
                Tag(vaNull);
                break;
            }
            // Any other symbol, such as ":", "=" or a stray "]", cannot start a value.
            Fail("Value expected");
        case Tok::End:
            Fail("Value expected");
        }
        Advance();
    }

    Lexer lex_;
    Token tok_;
    std::vector<uint8_t> out_;
};

// --- binary to text ----------------------------------------------------------------------

bool IsUtf8Continuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence of two to four bytes at p, or 0.
size_t Utf8Length(const uint8_t* p, size_t left) {
    // The lead byte gives the length: 110xxxxx means two bytes, 1110xxxx three, 11110xxx four.
    // Leads below 0xC2 or above 0xF4, stray continuation bytes and sequences cut off by the end
    // give 0; for example, C3 A9 gives 2.
    size_t n = (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || n > left || p[0] < 0xC2 || p[0] > 0xF4) return 0;
    for (size_t i = 1; i < n; ++i)
        if (!IsUtf8Continuation(p[i])) return 0;
    return n;
}

class Decompiler {
public:
    Decompiler(const uint8_t* data, size_t size) : stream_(data, int64_t(size)) {}

    std::string Decompile() {
        char signature[4];
        stream_.ReadBuffer(signature, 4);
        if (std::memcmp(signature, kSignature, 4) != 0) throw EFilerError("Invalid stream format");
        // An empty class name right after the signature means there is no root component, which is
        // refused.
        if (!Component(0)) throw EFilerError("Invalid stream format");
        // Bytes left after the root's end marker are refused, so the text accounts for the whole
        // stream.
        if (stream_.Remaining() != 0) throw EFilerError("Invalid stream format");
        return std::move(out_);
    }

private:
    uint8_t Byte() {
        uint8_t b;
        stream_.ReadBuffer(&b, 1);
        return b;
    }
    // Reads a length byte and that many bytes; an empty result is the end marker of properties,
    // children and sets.
    std::string Short() {
        uint8_t n = Byte();
        std::string s(n, '\0');
        stream_.ReadBuffer(s.data(), n);
        return s;
    }
    std::string Counted() {
        uint8_t b[4];
        stream_.ReadBuffer(b, 4);
        uint32_t n = GetLE32(b);
        // The count is checked against the bytes left before anything is allocated, so FF FF FF FF
        // in a short stream throws instead of reserving about 4 GiB.
        if (int64_t(n) > stream_.Remaining()) throw EReadError();
        std::string s(n, '\0');
        stream_.ReadBuffer(s.data(), n);
        return s;
    }
    // Refuses any name the lexer would not read back as one identifier token, e.g. "1x" or "a ";
    // dotted allows a dot only between identifier parts, as in "Font.Name".
    static std::string Ident(const std::string& s, bool dotted = false) {
        bool ok = !s.empty() && IsIdentStart(s[0]);
        for (size_t i = 1; ok && i < s.size(); ++i)
            ok = IsIdentChar(s[i]) || (dotted && s[i] == '.' && i + 1 < s.size() && IsIdentStart(s[i + 1]));
        if (!ok) throw EFilerError(Format("\"%s\" is no identifier", {s}));
        return s;
    }
    void Indent(int depth) { out_.append(size_t(depth) * 2, ' '); }

    // One component with its properties and children; false at the end of a children list.
    bool Component(int depth) {
        // The root is depth 0 here; this check bounds the recursion through nested children.
        if (depth > kMaxDepth) throw EFilerError("Invalid stream format");
        std::string className = Short();
        // An empty class name is the zero byte that ends a children list; returning false stops
        // the parent's loop.
        if (className.empty()) return false;
        std::string name = Short();
        Indent(depth);
        out_ += "object ";
        if (!name.empty()) out_ += Ident(name) + ": ";
        out_ += Ident(className) + "\n";
        for (;;) {
            std::string property = Short();
            if (property.empty()) break;
            // A property named "object" or "end" would be read back as a keyword that ends the
            // property list, so it cannot be written as text.
            if (SameWord(property, "object") || SameWord(property, "end"))
                throw EFilerError(Format("\"%s\" cannot name a property in text", {property}));
            Indent(depth + 1);
            out_ += Ident(property, true) + " = ";
            // The tag is read here and Value dispatches on it; property values sit one indent
            // level below the component header.
            Value(Byte(), depth + 1);
            out_ += "\n";
        }
        while (Component(depth + 1)) {
        }
        Indent(depth);
        out_ += "end\n";
        return true;
    }

    // Writes the text for tag and reads its payload from the stream; depth sets the indent of
    // continuation lines and bounds list nesting.
    void Value(uint8_t tag, int depth) {
        uint8_t b[4];
        switch (tag) {
        case vaInt8:
            out_ += std::to_string(int8_t(Byte()));
            return;
        case vaInt16:
            stream_.ReadBuffer(b, 2);
            out_ += std::to_string(int16_t(GetLE16(b)));
            return;
        case vaInt32:
            stream_.ReadBuffer(b, 4);
            out_ += std::to_string(GetLE32s(b));
            return;
        case vaString:
            String(Short(), depth);
            return;
        case vaLString:
            String(Counted(), depth);
            return;
        case vaIdent: {
            std::string ident = Ident(Short());
            // An identifier spelled like a boolean, nil or a keyword would read back as something
            // else, so it is refused in any case of letters.
            if (SameWord(ident, "true") || SameWord(ident, "false") || SameWord(ident, "nil") ||
                SameWord(ident, "object") || SameWord(ident, "end"))
                throw EFilerError(Format("\"%s\" is no identifier", {ident}));
            out_ += ident;
            return;
        }
        case vaFalse:
            out_ += "False";
            return;
        case vaTrue:
            out_ += "True";
            return;
        case vaNil:
            out_ += "nil";
            return;
        case vaBinary:
            Bytes(Counted(), depth);
            return;
        case vaSet: {
            out_ += "[";
            bool first = true;
            // Elements are read until the empty name that ends the set, and each must be a plain
            // identifier.
            for (std::string e = Short(); !e.empty(); e = Short()) {
                if (!first) out_ += ", ";
                out_ += Ident(e);
                first = false;
            }
            out_ += "]";
            return;
        }
        case vaList:
            // The root's property values are at depth 1 here as on the text side, and lists deepen
            // both in the same way, so the two sides agree on list depth.
            if (depth > kMaxDepth) throw EFilerError("Invalid stream format");
            out_ += "(";
            // Each item goes on its own line one level deeper, and the ")" follows the last item
            // on that line; the text side skips line ends between items.
            for (uint8_t t = Byte(); t != vaNull; t = Byte()) {
                out_ += "\n";
                Indent(depth + 1);
                Value(t, depth + 1);
            }
            out_ += ")";
            return;
        // Unknown tags, and a vaNull where a value should be, both end here.
        default:
            throw EFilerError("Invalid stream format");
        }
    }

    // Printable text in quotes, other bytes as #n; long text in pieces joined with "+".
    void String(const std::string& s, int depth) {
        // Empty text has no piece or code to write, so it becomes '' explicitly.
        if (s.empty()) {
            out_ += "''";
            return;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(s.data());
        bool quoted = false;
        // The first line's length is counted from where the string starts, after the "name = "
        // prefix; later lines count from their line start, indent included.
        size_t lineStart = out_.size();
        for (size_t i = 0; i < s.size();) {
            // Past 72 characters, the open piece is closed and the string goes on after " +" on a
            // new line. The check runs before each whole character or code, so no UTF-8 sequence
            // or #n is split.
            if (out_.size() - lineStart > 72) {
                if (quoted) out_ += "'";
                quoted = false;
                out_ += " +\n";
                lineStart = out_.size();
                Indent(depth + 1);
            }
            // Printable ASCII takes one byte in quotes and a valid UTF-8 sequence is copied whole;
            // any other byte (control, DEL or stray high byte) is written as #n, so "a\r\nb"
            // becomes 'a'#13#10'b'.
            size_t n = p[i] >= 0x20 && p[i] < 0x7F ? 1 : p[i] >= 0x80 ? Utf8Length(p + i, s.size() - i) : 0;
            if (n == 0) {
                if (quoted) out_ += "'";
                quoted = false;
                out_ += "#" + std::to_string(p[i]);
                ++i;
                continue;
            }
            if (!quoted) out_ += "'";
            quoted = true;
            // A quote character is doubled inside the piece, as the lexer expects.
            if (p[i] == '\'') out_ += "'";
            out_.append(s, i, n);
            i += n;
        }
        if (quoted) out_ += "'";
    }

    void Bytes(const std::string& s, int depth) {
        static const char kHex[] = "0123456789ABCDEF";
        out_ += "{";
        for (size_t i = 0; i < s.size(); ++i) {
            // Blocks over 32 bytes put each run of 32 bytes (64 hex digits) on its own indented
            // line; shorter blocks stay inline, like {0A0B}.
            if (i % 32 == 0 && s.size() > 32) {
                out_ += "\n";
                Indent(depth + 1);
            }
            uint8_t c = uint8_t(s[i]);
            out_ += kHex[c >> 4];
            out_ += kHex[c & 15];
        }
        out_ += "}";
    }

    TBytesStream stream_;
    std::string out_;
};

}  // namespace

// Each call builds a fresh Compiler over text; any error comes out as EFilerError with the line
// where it was found.
std::vector<uint8_t> TextFormToBinary(const std::string& text) {
    return Compiler(text).Compile();
}

std::string TextFormClassName(const std::string& text) {
    return Compiler(text).RootClass();
}

// Malformed, cut-off, over-deep or trailing input throws; text is returned only after the whole
// stream has been read and checked.
std::string BinaryFormToText(const uint8_t* data, size_t size) {
    return Decompiler(data, size).Decompile();
}

}  // namespace zelvora
