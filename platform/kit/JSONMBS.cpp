// A small recursive-descent JSON reader that keeps members in document order (duplicates included)
// and hands strings out decoded, other values as written. All nodes of a document live in one flat array.
#include "kit/JSONMBS.h"

#include "framework/Utf8.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace {
// Marks an absent link and a failed parse; no node index or text position reaches it, since only
// texts shorter than it are parsed.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr int kMaxDepth = 512;  // deeper documents are refused rather than risk the stack

enum class Kind : uint8_t { Document, Member, String, Number, Literal, Object, Array };
}  // namespace

// One entry of the flat array. Links are indexes into that array, not pointers, so the array may
// grow while parsing.
struct JSONMBS::Node {
    const std::string* source = nullptr;
    uint32_t begin = 0, end = 0;  // Member: the label's span (inside the quotes); else the value's span
    uint32_t first = kNone;       // first child
    uint32_t next = kNone;        // next sibling
    Kind kind = Kind::Document;
};

namespace {
using Node = JSONMBS::Node;

// Text and nodes in one allocation: every node's source points at this object's source, so any
// handle sharing it keeps spans meaningful.
struct Document {
    std::string source;
    std::vector<Node> nodes;
};

class Parser {
public:
    // Appends nodes to the caller's vector in document order, a container before its children and
    // a member before its value.
    Parser(const std::string& s, std::vector<Node>& nodes) : s_(s), nodes_(nodes) {}

    // Parses the whole text; index of the top-level value, or kNone when the text is not JSON.
    uint32_t parseDocument() {
        // A byte-order mark is tolerated.
        if (s_.size() >= 3 && s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
        skipSpace();
        uint32_t value = parseValue(0);
        if (value == kNone) return kNone;
        skipSpace();
        // Anything but whitespace after the top-level value makes the whole text invalid: "[1] x"
        // fails.
        return pos_ == s_.size() ? value : kNone;
    }

private:
    // Positions fit in uint32_t because the constructor parses only texts shorter than kNone; the
    // returned index stays valid after later appends, unlike a reference.
    uint32_t add(Kind kind, size_t begin, size_t end) {
        Node n;
        n.source = &s_;
        n.kind = kind;
        n.begin = static_cast<uint32_t>(begin);
        n.end = static_cast<uint32_t>(end);
        nodes_.push_back(n);
        return static_cast<uint32_t>(nodes_.size() - 1);
    }

    void skipSpace() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool eat(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Chooses the value by its first byte; any other byte is tried as a number, which refuses it
    // unless it is a minus sign or a digit.
    uint32_t parseValue(int depth) {
        if (pos_ >= s_.size()) return kNone;
        switch (s_[pos_]) {
        case '{': return parseContainer(depth, true);
        case '[': return parseContainer(depth, false);
        case '"': {
            size_t b = 0, e = 0;
            if (!parseString(b, e)) return kNone;
            return add(Kind::String, b, e);
        }
        case 't': return parseWord("true");
        case 'f': return parseWord("false");
        case 'n': return parseWord("null");
        default: return parseNumber();
        }
    }

    uint32_t parseWord(const char* word) {
        size_t len = std::char_traits<char>::length(word);
        // Matches the word only as a prefix: "trueX" is read as true here, and the caller then
        // fails on the X because it expects a comma, a closing bracket or the end.
        if (s_.compare(pos_, len, word) != 0) return kNone;
        uint32_t n = add(Kind::Literal, pos_, pos_ + len);
        pos_ += len;
        return n;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // JSON's number grammar: "-0.5e+3" is accepted whole; a leading zero ends the integer part, so
    // "01" yields 0 and the stray 1 fails the caller. "1." and "1e" are refused.
    uint32_t parseNumber() {
        size_t b = pos_;
        eat('-');
        if (pos_ >= s_.size() || !digit(s_[pos_])) return kNone;
        if (s_[pos_] == '0') {
            ++pos_;
        } else {
            while (pos_ < s_.size() && digit(s_[pos_])) ++pos_;
        }
        if (eat('.')) {
            if (pos_ >= s_.size() || !digit(s_[pos_])) return kNone;
            while (pos_ < s_.size() && digit(s_[pos_])) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (!eat('+')) eat('-');
            if (pos_ >= s_.size() || !digit(s_[pos_])) return kNone;
            while (pos_ < s_.size() && digit(s_[pos_])) ++pos_;
        }
        return add(Kind::Number, b, pos_);
    }

    static bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    // One well-formed UTF-8 sequence starting at pos_.
    bool skipUtf8() {
        size_t len;
        if (utf8::decode(s_, pos_, &len) == utf8::kInvalid) return false;
        pos_ += len;
        return true;
    }

    // A string; [b, e) is its content between the quotes, escapes as written.
    bool parseString(size_t& b, size_t& e) {
        if (!eat('"')) return false;
        b = pos_;
        while (pos_ < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                e = pos_++;
                return true;
            }
            // Raw control bytes below 0x20 must be escaped.
            if (c < 0x20) return false;
            if (c == '\\') {
                ++pos_;
                if (pos_ >= s_.size()) return false;
                char x = s_[pos_++];
                switch (x) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
                case 'u':
                    // Exactly four hex digits must follow; surrogate pairing is left to
                    // decodeString, so a lone surrogate is accepted here.
                    for (int i = 0; i < 4; ++i, ++pos_)
                        if (pos_ >= s_.size() || !hex(s_[pos_])) return false;
                    break;
                default: return false;
                }
                continue;
            }
            // Every other byte must start a well-formed UTF-8 sequence, so invalid UTF-8 anywhere
            // in a string makes the whole document invalid.
            if (!skipUtf8()) return false;
        }
        return false;
    }

    uint32_t parseContainer(int depth, bool object) {
        // The top-level container is at depth 0, so at most kMaxDepth nested containers are read;
        // one more and the text is refused.
        if (depth >= kMaxDepth) return kNone;
        size_t b = pos_++;
        uint32_t self = add(object ? Kind::Object : Kind::Array, b, b);
        uint32_t last = kNone;
        const char close = object ? '}' : ']';
        skipSpace();
        if (!eat(close)) {
            for (;;) {
                skipSpace();
                uint32_t child;
                if (object) {
                    size_t lb = 0, le = 0;
                    if (!parseString(lb, le)) return kNone;
                    child = add(Kind::Member, lb, le);
                    skipSpace();
                    if (!eat(':')) return kNone;
                    skipSpace();
                    uint32_t value = parseValue(depth + 1);
                    if (value == kNone) return kNone;
                    // Indexed again rather than held by reference: parsing the value appended
                    // nodes and may have moved the vector's storage.
                    nodes_[child].first = value;
                } else {
                    child = parseValue(depth + 1);
                    if (child == kNone) return kNone;
                }
                // The first child hangs off the container, each later one off its predecessor,
                // keeping document order and duplicate labels.
                if (last == kNone)
                    nodes_[self].first = child;
                else
                    nodes_[last].next = child;
                last = child;
                skipSpace();
                if (eat(',')) continue;
                if (eat(close)) break;
                // Anything else after a value, as in "[1 2]", refuses the text; a trailing comma
                // fails earlier, when ']' is parsed as a value.
                return kNone;
            }
        }
        nodes_[self].end = static_cast<uint32_t>(pos_);
        return self;
    }

    const std::string& s_;
    std::vector<Node>& nodes_;
    size_t pos_ = 0;
};

// Reads four hex digits at at; c | 0x20 lowercases A-F, so "00E9" and "00e9" both give 0xE9. The
// parser has already checked the digits.
uint32_t hex4(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        char c = s[i];
        v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

// Labels are names the program compares, so their escapes are decoded (a lone surrogate becomes U+FFFD).
// The span was validated by the parser.
std::string decodeString(const std::string& s, size_t b, size_t e) {
    std::string out;
    out.reserve(e - b);
    for (size_t i = b; i < e;) {
        if (s[i] != '\\') {
            out += s[i++];
            continue;
        }
        char x = s[i + 1];
        i += 2;
        switch (x) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            uint32_t cp = hex4(s, i);
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= e && s[i] == '\\' && s[i + 1] == 'u') {
                uint32_t low = hex4(s, i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
            utf8::append(out, cp);
            break;
        }
        default: out += x; break;  // " \ /
        }
    }
    return out;
}
}  // namespace

JSONMBS::JSONMBS(const std::string& text) : node_(nullptr) {
    auto doc = std::make_shared<Document>();
    doc->source = text;
    doc->nodes.emplace_back();  // the document node
    doc->nodes[0].source = &doc->source;
    // A text of kNone bytes or more is not parsed and yields an invalid document.
    if (doc->source.size() < kNone) {
        Parser parser(doc->source, doc->nodes);
        uint32_t top = parser.parseDocument();
        if (top != kNone) {
            const Node& value = doc->nodes[top];
            // The root's members are the top level's members (or elements); a lone scalar is its one child.
            doc->nodes[0].first =
                (value.kind == Kind::Object || value.kind == Kind::Array) ? value.first : top;
            doc->nodes[0].begin = 1;  // marks a document that parsed
        } else {
            // On failure the partial nodes are discarded and their storage released, leaving only
            // the root with no child and begin 0, which Valid reads as invalid.
            std::vector<Node>(1, doc->nodes[0]).swap(doc->nodes);
        }
    }
    // Aliasing constructor: shares ownership of the whole Document while pointing at node 0, whose
    // address is the base that ChildNode and NextNode add indexes to.
    root_ = std::shared_ptr<const Node>(doc, &doc->nodes[0]);
    node_ = root_.get();
}

JSONMBS::JSONMBS(std::shared_ptr<const Node> root, const Node* node) : root_(std::move(root)), node_(node) {}

JSONMBS::~JSONMBS() = default;

bool JSONMBS::Valid() const { return root_->begin == 1; }

std::shared_ptr<JSONMBS> JSONMBS::ChildNode() const {
    // Null for scalars and for empty objects or arrays, whose first link stays kNone.
    if (node_->first == kNone) return nullptr;
    return std::make_shared<JSONMBS>(root_, root_.get() + node_->first);
}

std::shared_ptr<JSONMBS> JSONMBS::NextNode() const {
    // The root never has a next node; elsewhere the sibling link set while parsing is followed.
    if (node_ == root_.get() || node_->next == kNone) return nullptr;
    return std::make_shared<JSONMBS>(root_, root_.get() + node_->next);
}

std::string JSONMBS::Text() const {
    const std::string& s = *node_->source;
    switch (node_->kind) {
    case Kind::Document: return "";
    case Kind::Member:
    // Labels and string values are decoded afresh on each call.
    case Kind::String: return decodeString(s, node_->begin, node_->end);
    default: {
        // Numbers, true and false come back exactly as written: 1.50 stays "1.50". Objects and
        // arrays return their whole source text, brackets included.
        std::string text = s.substr(node_->begin, node_->end - node_->begin);
        // A null value has no text: "url":null is no link.
        return text == "null" ? "" : text;
    }
    }
}
