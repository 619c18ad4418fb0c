/*
 * Reads XML files into a handler's callbacks, and writes XML text. FastXmlScanner reads first.
 * Files under 4 MiB are scanned on the calling thread through DirectSink; larger ones go through
 * ScanPipeline on a second thread. Either way, SessionSink carries the scanner's events into
 * Session, which turns them into OnStart/OnEnd calls, collected XmlSubtree items or whole plain
 * elements. When the scanner reports Unsupported, or a fault it found needs the general parser's
 * wording, expat reads the file again through the same Session class. XmlStreamWriter buffers its
 * output and hands it to a sink in blocks, refusing mixed content and text XML cannot hold.
 */
#include "formats/xml_stream.h"

#include "formats/format_common.h"
#include "formats/input_limits.h"
#include "formats/xml_fast_scan.h"

// The entity-amplification guard is declared only with DTD support, which
// the system library has.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/text_encoding.h"
#include "platform/i18n.h"

namespace tb {

// ---------------------------------------------------------------- subtree

const std::string& XmlNode::name() const {
    return tree_->at(index_).name;
}
const std::string& XmlNode::text() const {
    return tree_->at(index_).text;
}
bool XmlNode::hasChildElements() const {
    return tree_->at(index_).firstChild >= 0;
}

// Searches only the first attributeCount name/value pairs. The attributes vector may still hold
// strings left from an earlier node in the same slot, so its size is not used. Returns the first
// match, or nullptr when there is none.
const std::string* XmlNode::attribute(std::string_view name) const {
    const auto& node = tree_->at(index_);
    for (int i = 0; i < node.attributeCount; ++i) {
        if (node.attributes[static_cast<size_t>(2 * i)] == name)
            return &node.attributes[static_cast<size_t>(2 * i + 1)];
    }
    return nullptr;
}

// firstChild and nextSibling are -1 at the end of a list; an empty XmlNode is returned then.
XmlNode XmlNode::firstChild() const {
    int child = tree_->at(index_).firstChild;
    return child >= 0 ? XmlNode(tree_, child) : XmlNode();
}

XmlNode XmlNode::nextSibling() const {
    int next = tree_->at(index_).nextSibling;
    return next >= 0 ? XmlNode(tree_, next) : XmlNode();
}

// Fills the next free slot, reusing the strings and attribute vector an earlier fill left there,
// so their capacity is kept. nodes_ grows only when every slot is in use. A parent of -1 makes a
// root. Children are linked at the end through lastChild, so document order holds without walking
// siblings. Example: adding 3 then 5 under 1 sets firstChild of 1 to 3, nextSibling of 3 to 5, and
// lastChild of 1 to 5.
int XmlSubtree::Add(int parent, const char* name, const char** attributes) {
    if (static_cast<size_t>(used_) == nodes_.size()) nodes_.emplace_back();
    int index = used_++;
    // Taken after any emplace_back, so growth cannot leave this reference dangling.
    Node& node = nodes_[static_cast<size_t>(index)];
    node.name.assign(name);
    node.text.clear();
    node.firstChild = node.lastChild = node.nextSibling = -1;
    int count = 0;
    for (const char** a = attributes; a[0] != nullptr; a += 2)
        ++count;
    // Grows only; attributeCount, not the size, bounds the pairs in use.
    if (node.attributes.size() < static_cast<size_t>(2 * count))
        node.attributes.resize(static_cast<size_t>(2 * count));
    for (int i = 0; i < 2 * count; ++i)
        node.attributes[static_cast<size_t>(i)].assign(attributes[i]);
    node.attributeCount = count;
    if (parent >= 0) {
        Node& p = nodes_[static_cast<size_t>(parent)];
        if (p.lastChild >= 0)
            nodes_[static_cast<size_t>(p.lastChild)].nextSibling = index;
        else
            p.firstChild = index;
        p.lastChild = index;
    }
    return index;
}

// ---------------------------------------------------------------- reader

namespace {
bool IsPlainSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// A name ends at whitespace, the tag's end, a slash or '='.
bool EndsPlainName(char c) {
    return IsPlainSpace(c) || c == '>' || c == '/' || c == '=';
}
}  // namespace

// The bytes were checked by the scanner (PlainElementLength): the walks
// below need not look for faults.
XmlPlainElement::XmlPlainElement(std::string_view bytes) : bytes_(bytes) {
    // Index 1 skips the '<' of the start tag.
    std::size_t i = 1;
    while (!EndsPlainName(bytes_[i]))
        ++i;
    name_ = bytes_.substr(1, i - 1);
    // A '>' inside a quoted value does not end the start tag, so the open quote is tracked.
    char quote = 0;
    for (;; ++i) {
        const char c = bytes_[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    // A '/' before the '>' marks an empty element, and content_ is npos. Otherwise content_ is the
    // first byte after the start tag. Example: <p a="1"> gives 9; <p a="1"/> gives npos.
    content_ = bytes_[i - 1] == '/' ? std::string_view::npos : i + 1;
}

// at must sit inside the start tag, after the name or after the last value. The value ends at the
// next copy of its own opening quote, so it may hold the other kind of quote. Example: at the
// space before lat="35.1" gives name lat and value 35.1, and leaves at just past the closing
// quote.
bool XmlPlainElement::NextAttribute(std::size_t& at, std::string_view& name, std::string_view& value) const {
    while (IsPlainSpace(bytes_[at]))
        ++at;
    if (bytes_[at] == '>' || bytes_[at] == '/') return false;
    const std::size_t from = at;
    while (!EndsPlainName(bytes_[at]))
        ++at;
    name = bytes_.substr(from, at - from);
    // Steps over '=' and any spaces around it to the opening quote.
    while (bytes_[at] != '"' && bytes_[at] != '\'')
        ++at;
    const std::size_t close = bytes_.find(bytes_[at], at + 1);
    value = bytes_.substr(at + 1, close - at - 1);
    at = close + 1;
    return true;
}

// Each call yields the whitespace before the next tag, then either a child or, with an empty name,
// the element's end tag. After the end tag, at is set to the end, so the next call returns false.
bool XmlPlainElement::NextChild(std::size_t& at, std::string_view& space, std::string_view& name,
                                std::string_view& text) const {
    if (at >= bytes_.size()) return false;
    const std::size_t from = at;
    while (IsPlainSpace(bytes_[at]))
        ++at;
    space = bytes_.substr(from, at - from);
    // bytes_[at] is the '<' of the next tag.
    if (bytes_[at + 1] == '/') {  // the element's end tag
        name = {};
        at = bytes_.size();
        return true;
    }
    const std::size_t nameFrom = ++at;
    while (!EndsPlainName(bytes_[at]))
        ++at;
    name = bytes_.substr(nameFrom, at - nameFrom);
    while (IsPlainSpace(bytes_[at]))
        ++at;
    // A child written as <name/> has empty text; at moves past the '/>'.
    if (bytes_[at] == '/') {
        text = {};
        at += 2;
        return true;
    }
    // The byte after the name and spaces is taken as the child's '>', since NextChild reads no
    // attributes for a child. The text runs to the next '<', which opens the child's end tag, and
    // at moves past that tag's '>'. Example: <ele>12.5</ele> gives name ele and text 12.5.
    const std::size_t textFrom = at + 1;
    const std::size_t textEnd = bytes_.find('<', textFrom);
    text = bytes_.substr(textFrom, textEnd - textFrom);
    at = bytes_.find('>', textEnd) + 1;
    return true;
}

class XmlSessionAccess {
  public:
    // Sets the handler's private position source: parser_ is an opaque pointer and position_ turns
    // it into a byte offset. Attach reads the offset from the general parser; AttachOffset reads
    // it from a variable the caller keeps current. Detach clears both, so the handler keeps no
    // pointer to a freed parser or a finished frame.
    static void Attach(XmlStreamHandler& h, void* parser, long long total) {
        h.parser_ = parser;
        h.total_ = total;
        h.position_ = [](void* p) -> long long {
            return XML_GetCurrentByteIndex(static_cast<XML_Parser>(p));
        };
    }
    // The offset of the event being delivered, kept by the caller.
    static void AttachOffset(XmlStreamHandler& h, long long* offset) {
        // total_ is left as the Session's Attach set it, so this must follow the Session's
        // construction.
        h.parser_ = offset;
        h.position_ = [](void* p) -> long long { return *static_cast<long long*>(p); };
    }
    static void Detach(XmlStreamHandler& h) {
        h.parser_ = nullptr;
        h.position_ = nullptr;
    }
};

namespace {

// Bounds for entity declarations: real GPS files declare none, so these only
// stop documents built to blow up in memory or time.
constexpr int kMaxEntityDeclarations = 64;
constexpr size_t kMaxEntityValueBytes = 64 * 1024;
// The parser lets entity expansion reach ten times the input, a check it applies only once 1 MiB
// of expansion has been produced.
constexpr float kMaxAmplification = 10.0f;
constexpr unsigned long long kAmplificationThreshold = 1024 * 1024;
// What the general parser found, in the user's language.
const char* ExpatErrorText(XML_Error code) {
    // Codes with no entry fall to the generic text, including the code a stopped parser reports;
    // RaiseParseError puts a stored reason ahead of that case.
    switch (code) {
        case XML_ERROR_NO_MEMORY: return Tr("メモリが足りません");
        case XML_ERROR_SYNTAX: return Tr("構文が正しくありません");
        case XML_ERROR_NO_ELEMENTS: return Tr("ルート要素がありません");
        case XML_ERROR_INVALID_TOKEN: return Tr("使用できない文字または記号があります");
        case XML_ERROR_UNCLOSED_TOKEN: return Tr("タグが終わっていません");
        case XML_ERROR_PARTIAL_CHAR: return Tr("文字の途中でファイルが終わっています");
        case XML_ERROR_TAG_MISMATCH: return Tr("終了タグが開始タグと合いません");
        case XML_ERROR_DUPLICATE_ATTRIBUTE: return Tr("属性が重複しています");
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return Tr("ルート要素の後に余分なデータがあります");
        case XML_ERROR_PARAM_ENTITY_REF: return Tr("パラメータ実体参照は使用できません");
        case XML_ERROR_UNDEFINED_ENTITY: return Tr("定義されていない実体参照があります");
        case XML_ERROR_RECURSIVE_ENTITY_REF: return Tr("実体参照が循環しています");
        case XML_ERROR_ASYNC_ENTITY: return Tr("実体の構造が正しくありません");
        case XML_ERROR_BAD_CHAR_REF: return Tr("文字参照が正しくありません");
        case XML_ERROR_BINARY_ENTITY_REF: return Tr("バイナリ実体は参照できません");
        case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF: return Tr("属性値の中に外部実体参照があります");
        case XML_ERROR_MISPLACED_XML_PI: return Tr("XML宣言が文書の先頭にありません");
        case XML_ERROR_UNKNOWN_ENCODING: return Tr("文字コードに対応していません");
        case XML_ERROR_INCORRECT_ENCODING: return Tr("宣言された文字コードと内容が合いません");
        case XML_ERROR_UNCLOSED_CDATA_SECTION: return Tr("CDATAセクションが終わっていません");
        case XML_ERROR_EXTERNAL_ENTITY_HANDLING: return Tr("外部実体は使用できません");
        case XML_ERROR_UNBOUND_PREFIX: return Tr("宣言されていない名前空間の接頭辞があります");
        case XML_ERROR_UNDECLARING_PREFIX: return Tr("名前空間の接頭辞の宣言を取り消すことはできません");
        case XML_ERROR_XML_DECL: return Tr("XML宣言が正しくありません");
        case XML_ERROR_TEXT_DECL: return Tr("テキスト宣言が正しくありません");
        case XML_ERROR_PUBLICID: return Tr("公開識別子に使用できない文字があります");
        case XML_ERROR_RESERVED_PREFIX_XML:
        case XML_ERROR_RESERVED_PREFIX_XMLNS:
        case XML_ERROR_RESERVED_NAMESPACE_URI: return Tr("予約された名前空間の使い方が正しくありません");
        default: return Tr("ファイルを解析できません");
    }
}

// "XMLの書式が正しくありません（行 N、列 M）。REASON。"
std::string XmlErrorAt(long long line, long long column, std::string reason) {
    // The sentence end is itself translated. It is added only when missing, so a reason that
    // already ends with it is not doubled.
    const std::string_view stop = Tr("。");
    if (!reason.empty() && !std::string_view(reason).ends_with(stop)) reason += stop;
    return Format(Tr("XMLの書式が正しくありません（行 {1}、列 {2}）。{3}"),
                  {std::to_string(line), std::to_string(column), reason});
}

// Shift_JIS files (as Japanese mapping programs write them) are read
// through the code page 932 conversion; the parser knows no such encoding.
int XMLCALL ConvertCp932(void*, const char* bytes) {
    // Called for a pair whose lead byte UnknownEncoding mapped to -2. The pair is converted to
    // UTF-8, and a two- or three-byte result is decoded back to a code point. Any other length, or
    // U+FFFD, yields -1. Example: E3 81 82 gives (3<<12)|(1<<6)|2 = 0x3042.
    std::string utf8 = Cp932ToUtf8(std::string_view(bytes, 2));
    const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
    int code = -1;
    if (utf8.size() == 2 && (u[0] & 0xE0) == 0xC0) code = ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
    if (utf8.size() == 3 && (u[0] & 0xF0) == 0xE0)
        code = ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
    return code == 0xFFFD ? -1 : code;
}

int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    // Only the listed names are accepted, in any letter case. Any other encoding unknown to the
    // parser is refused, and the parser reports it as unknown.
    std::string n(name);
    for (char& c : n)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n != "shift_jis" && n != "shift-jis" && n != "sjis" && n != "x-sjis" && n != "windows-31j" &&
        n != "cp932" && n != "ms_kanji")
        return XML_STATUS_ERROR;
    // Builds the byte table: ASCII maps to itself, and -2 marks a lead byte whose pair goes to
    // ConvertCp932. 0xA1..0xDF map in order from U+FF61, so 0xB1 gives 0xFF71. The rest (0x80,
    // 0xA0, 0xFD..0xFF) are -1, invalid.
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80)
            info->map[b] = b;
        else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))
            info->map[b] = -2;  // lead byte of a two-byte character
        else if (b >= 0xA1 && b <= 0xDF)
            info->map[b] = 0xFF61 + (b - 0xA1);  // half-width katakana
        else
            info->map[b] = -1;
    }
    info->data = nullptr;
    // data and release stay null, because the converter keeps no state.
    info->convert = &ConvertCp932;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Holds one expat parser and the handler's state for one document: depth, the skipped or collected
// element, scratch strings for plain elements, and any deferred failure. Its static Start, End and
// Chars serve both as expat callbacks and, through SessionSink, as the scanner's targets, so both
// readers drive the handler the same way.
class Session {
  public:
    Session(XmlStreamHandler& handler, long long total) : handler_(handler) {
        parser_ = XML_ParserCreate(nullptr);
        if (!parser_) throw std::bad_alloc();
        // Attached before any input is parsed, so the handler can ask for its position from the
        // first event.
        XmlSessionAccess::Attach(handler, parser_, total);
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Session::Start, &Session::End);
        XML_SetCharacterDataHandler(parser_, &Session::Chars);
        XML_SetEntityDeclHandler(parser_, &Session::EntityDecl);
        XML_SetUnknownEncodingHandler(parser_, &UnknownEncoding, nullptr);
        // Parameter entities are never parsed, so no external DTD subset is read.
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, kMaxAmplification);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, kAmplificationThreshold);
    }
    ~Session() {
        // Detach comes first: the handler holds the parser pointer, which is freed next.
        XmlSessionAccess::Detach(handler_);
        XML_ParserFree(parser_);
    }

    // Returns false when the parser reported an error.
    bool Feed(const char* data, size_t size, bool final) {
        // A failed parse throws through RaiseParseError, which never returns.
        if (XML_Parse(parser_, data, static_cast<int>(size), final) == XML_STATUS_OK) return true;
        RaiseParseError();
        return false;
    }
    // Buffer and FeedBuffer let a file be read straight into the parser's own buffer, with no
    // copy.
    void* Buffer(int size) { return XML_GetBuffer(parser_, size); }
    bool FeedBuffer(size_t size, bool final) {
        if (XML_ParseBuffer(parser_, static_cast<int>(size), final) == XML_STATUS_OK) return true;
        RaiseParseError();
        return false;
    }
    // Skipped once a failure is stored. An exception from the handler is stored the same way
    // instead of ending the parse.
    void Progress(long long consumed, long long total) {
        if (failure_) return;
        try {
            handler_.OnProgress(consumed, total);
        } catch (...) {
            Fail(std::current_exception());
        }
    }
    void Finish() {
        // Checked before the stored failure, so a document with no root is reported as such.
        if (!sawRoot_) throw XmlParseError(Tr("XMLの書式が正しくありません。ルート要素がありません。"));
        if (failure_) std::rethrow_exception(failure_);
    }

    [[noreturn]] void RaiseParseError() {
        // A hostile_ reason comes first, because after XML_StopParser the parser's own code only
        // says that it was stopped. The parser counts columns from 0; the message counts from 1.
        const XML_Error code = XML_GetErrorCode(parser_);
        // The parser says "no element" too when the file ends inside the root.
        std::string reason = !hostile_.empty()                              ? hostile_
                             : code == XML_ERROR_NO_ELEMENTS && sawRoot_ ? Tr("要素が閉じられていません")
                                                                         : ExpatErrorText(code);
        throw XmlParseError(XmlErrorAt(static_cast<long long>(XML_GetCurrentLineNumber(parser_)),
                                       static_cast<long long>(XML_GetCurrentColumnNumber(parser_)) + 1, reason));
    }

    // After a handler error only well-formedness is checked.
    void Fail(std::exception_ptr error) {
        // Callers test failure_ before calling this, so it keeps the first failure, which Finish
        // rethrows. The swapped handlers only check the rest of the input. CountStart still
        // records a root, so Finish can tell that the document had one.
        failure_ = error;
        XML_SetElementHandler(parser_, &Session::CountStart, &Session::CountEnd);
        XML_SetCharacterDataHandler(parser_, nullptr);
    }

    static void CountStart(void* data, const XML_Char*, const XML_Char**) {
        static_cast<Session*>(data)->sawRoot_ = true;
    }
    static void CountEnd(void*, const XML_Char*) {}

  public:
    // The root is depth 0, since depth_ starts at -1. Every start raises the depth, even inside
    // skipped or collected parts, so End can find the element where skipping or collecting began.
    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* s = static_cast<Session*>(data);
        s->sawRoot_ = true;
        if (s->failure_) return;
        int depth = ++s->depth_;
        // Past the nesting bound the parse is stopped (see Limit) and nothing more is delivered.
        if (depth > kMaxXmlDepth) return s->Limit(Tr("要素の入れ子が深すぎます。"));
        // The general parser hands over every attribute at once; a subtree
        // would copy them all.
        int count = 0;
        for (const XML_Char** a = attributes; *a; a += 2)
            if (++count > kMaxXmlAttributes) return s->Limit(Tr("1つの要素の属性が多すぎます。"));
        // Inside a skipped element nothing is delivered, though the depth is still tracked.
        if (s->skipDepth_ >= 0) return;
        // Inside a collection, each start adds a node under the innermost open one and becomes the
        // new innermost. The handler is not called.
        if (s->collectDepth_ >= 0) {
            if (s->subtree_.Size() >= kMaxXmlItemElements) return s->Limit(Tr("1つの項目の要素が多すぎます。"));
            int index = s->subtree_.Add(s->parents_.back(), name, attributes);
            s->parents_.push_back(index);
            return;
        }
        XmlAction action;
        try {
            action = s->handler_.OnStart(depth, name, attributes);
        } catch (...) {
            s->Fail(std::current_exception());
            return;
        }
        // Other actions set no mode, so the children's events reach the handler one by one.
        if (action == XmlAction::Skip) {
            s->skipDepth_ = depth;
        } else if (action == XmlAction::Collect) {
            // Each Collect starts a fresh subtree with this element as its root, reusing the
            // previous subtree's storage.
            s->subtree_.Clear();
            s->parents_.clear();
            s->parents_.push_back(s->subtree_.Add(-1, name, attributes));
            s->collectDepth_ = depth;
        }
    }

    static void End(void* data, const XML_Char* name) {
        auto* s = static_cast<Session*>(data);
        if (s->failure_) return;
        // depth is this element's own depth, taken before the decrement.
        int depth = s->depth_--;
        // Skipping ends with the skipped element itself; neither it nor its descendants reach
        // OnEnd.
        if (s->skipDepth_ >= 0) {
            if (depth == s->skipDepth_) s->skipDepth_ = -1;
            return;
        }
        // The collected root's end calls OnCollected in place of OnEnd. The next Collect clears
        // and refills the same subtree_.
        if (s->collectDepth_ >= 0) {
            s->parents_.pop_back();
            if (depth != s->collectDepth_) return;
            s->collectDepth_ = -1;
            try {
                s->handler_.OnCollected(depth, s->subtree_.Root());
            } catch (...) {
                s->Fail(std::current_exception());
            }
            return;
        }
        try {
            s->handler_.OnEnd(depth, name);
        } catch (...) {
            s->Fail(std::current_exception());
        }
    }

    static void Chars(void* data, const XML_Char* text, int length) {
        auto* s = static_cast<Session*>(data);
        // Text is kept only inside a collection and appended to the innermost open node. The
        // parser may split one text into several calls, which append in turn. Outside a
        // collection, text is dropped.
        if (s->collectDepth_ < 0 || s->skipDepth_ >= 0 || s->failure_) return;
        s->subtree_.at(s->parents_.back()).text.append(text, static_cast<size_t>(length));
    }

    const char* PlainName() const { return handler_.PlainElementName(); }

    // A plain element from the scanner: offered to the handler whole, else
    // reported as the events the scanner would have given.
    void Plain(const char* bytes, std::size_t length) {
        // The handler sees the element whole only when no collection is open. depth_ + 1 is the
        // element's depth, because its start has not been counted. If OnPlainElement returns
        // false, or a collection is open, the element is replayed through Start, Chars and End.
        if (failure_ || skipDepth_ >= 0) return;
        const XmlPlainElement element(std::string_view(bytes, length));
        if (collectDepth_ < 0) {
            try {
                if (handler_.OnPlainElement(depth_ + 1, element)) return;
            } catch (...) {
                Fail(std::current_exception());
                return;
            }
        }
        // plainStrings_ keeps NUL-terminated copies: the name at 0, then name/value pairs. The
        // views point into the scanner's bytes and are not terminated. Pointers are taken only
        // after every string is filled, because resizing may move them. Example: <trkpt lat="1"
        // lon="2"> gives strings trkpt, lat, 1, lon, 2, and pointers to the last four, then null.
        PlainString(0, element.Name());
        std::size_t count = 1;
        element.ForEachAttribute([&](std::string_view n, std::string_view v) {
            PlainString(count++, n);
            PlainString(count++, v);
        });
        plainPointers_.clear();
        for (std::size_t i = 1; i < count; ++i)
            plainPointers_.push_back(plainStrings_[i].c_str());
        plainPointers_.push_back(nullptr);
        Start(this, plainStrings_[0].c_str(), plainPointers_.data());
        if (!element.Empty()) {
            const char* noAttributes[] = {nullptr};
            element.ForEachChild(
                [&](std::string_view space) {
                    // line ends as the scanner gives them
                    plainText_.clear();
                    // A lone CR and a CR LF pair each become one LF; for example \r\n\t becomes
                    // \n\t.
                    for (std::size_t i = 0; i < space.size(); ++i) {
                        if (space[i] != '\r') {
                            plainText_.push_back(space[i]);
                        } else {
                            plainText_.push_back('\n');
                            if (i + 1 < space.size() && space[i + 1] == '\n') ++i;
                        }
                    }
                    Chars(this, plainText_.data(), static_cast<int>(plainText_.size()));
                },
                [&](std::string_view child, std::string_view text) {
                    // The name is copied for a NUL-terminated string. NextChild reads no
                    // attributes for a child, so an empty list is passed.
                    plainChild_.assign(child);
                    Start(this, plainChild_.c_str(), noAttributes);
                    // An empty text, as in <ele/> or <ele></ele>, gives no Chars call.
                    if (!text.empty()) Chars(this, text.data(), static_cast<int>(text.size()));
                    End(this, plainChild_.c_str());
                });
        }
        End(this, plainStrings_[0].c_str());
    }

  private:
    static void EntityDecl(void* data, const XML_Char*, int, const XML_Char*, int valueLength,
                           const XML_Char*, const XML_Char* systemId, const XML_Char*, const XML_Char*) {
        // An entity with a system identifier is refused outright. Otherwise declarations are
        // counted and their value lengths summed; a 65th declaration, or a sum above 64 KiB, stops
        // the parse. Hostile stores no failure_, so the stopped parser's error carries the reason.
        auto* s = static_cast<Session*>(data);
        if (systemId != nullptr) {
            s->Hostile(Tr("外部エンティティは使用できません。"));
            return;
        }
        s->entityBytes_ += static_cast<size_t>(valueLength);
        if (++s->entityCount_ > kMaxEntityDeclarations || s->entityBytes_ > kMaxEntityValueBytes)
            s->Hostile(Tr("エンティティ宣言が多すぎます。"));
    }

    // A document built to exhaust memory: reported as a parse error by
    // whichever reader is running.
    void Limit(const char* reason) {
        // failure_ carries the full message for the scanner's path, where Finish rethrows it.
        // hostile_ carries the bare reason for the expat path, where RaiseParseError adds the line
        // and column.
        failure_ = std::make_exception_ptr(XmlParseError(std::string(Tr("このXMLファイルは読み込めません。")) + reason));
        Hostile(reason);
    }

    void Hostile(const char* reason) {
        hostile_ = reason;
        // XML_FALSE makes the stop not resumable, so the running parse call returns an error.
        XML_StopParser(parser_, XML_FALSE);
    }

    void PlainString(std::size_t index, std::string_view text) {
        // Grows only, so the strings keep their capacity from element to element.
        if (plainStrings_.size() <= index) plainStrings_.resize(index + 1);
        plainStrings_[index].assign(text);
    }

    XmlStreamHandler& handler_;
    XML_Parser parser_ = nullptr;
    // the element being reported: name, attribute names and values
    std::vector<std::string> plainStrings_;
    std::vector<const char*> plainPointers_;
    std::string plainChild_, plainText_;
    XmlSubtree subtree_;
    // Subtree indexes of the open collected elements. back() is the parent of the next node and
    // the node that receives text.
    std::vector<int> parents_;
    int depth_ = -1;
    // -1 when no element is being skipped or collected; otherwise the depth of the element that
    // began it.
    int skipDepth_ = -1;
    int collectDepth_ = -1;
    // Set by every start tag, even after a failure.
    bool sawRoot_ = false;
    int entityCount_ = 0;
    size_t entityBytes_ = 0;
    // The reason for a deliberate stop; when set, it takes precedence in RaiseParseError.
    std::string hostile_;
    std::exception_ptr failure_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

namespace {

class SessionSink : public XmlEventSink {
  public:
    // Routes the scanner's events to the same Session entry points the general parser calls.
    explicit SessionSink(Session& session) : session_(session) {}
    void Start(const char* name, const char** attributes) override {
        Session::Start(&session_, name, attributes);
    }
    void End(const char* name) override { Session::End(&session_, name); }
    void Chars(const char* text, std::size_t length) override {
        Session::Chars(&session_, text, static_cast<int>(length));
    }
    const char* PlainName() const override { return session_.PlainName(); }
    void Plain(const char* bytes, std::size_t length) override { session_.Plain(bytes, length); }

  private:
    Session& session_;
};

// Checks the whole file with the general parser only.
struct NoEvents : XmlStreamHandler {
    // Skip at the root keeps everything below it from any handler, so only well-formedness is
    // checked.
    XmlAction OnStart(int, const char*, const char**) override { return XmlAction::Skip; }
    void OnCollected(int, XmlNode) override {}
};

// Each read goes into the parser's buffer. A read shorter than chunk is taken as the end of input
// and fed as final. Example: a 2 MiB file with a 1 MiB chunk feeds 1 MiB, 1 MiB, and then 0 bytes
// as final.
void ParseWithExpat(std::FILE* file, long long total, XmlStreamHandler& handler) {
    Session session(handler, total);
    const int chunk = static_cast<int>(ReadBufferSize(file, 1 << 20));
    long long consumed = 0;
    for (;;) {
        void* buffer = session.Buffer(chunk);
        if (!buffer) throw std::bad_alloc();
        size_t n = std::fread(buffer, 1, static_cast<size_t>(chunk), file);
        // A read error is thrown before its short count could be taken for the end of the file.
        if (std::ferror(file)) throw std::runtime_error(Tr("ファイルが読めません。"));
        bool last = n < static_cast<size_t>(chunk);
        session.FeedBuffer(n, last);
        consumed += static_cast<long long>(n);
        session.Progress(consumed, total);
        if (last) break;
    }
    session.Finish();
}

// The scanner runs on a thread of its own and hands its events over in
// batches; the calling thread builds the subtrees and runs the handler (which
// may update the UI), so a large file is read on two cores. The events are
// encoded in the batch: a kind byte, the byte offset, then NUL-terminated
// strings (XML text holds no NUL): the name, for a start tag the number of
// attribute strings and the strings; for text and plain elements their
// length and bytes.
class ScanPipeline : public XmlEventSink {
  public:
    // Joins the scanner thread. When leaving by an exception, it cancels first, so a Push blocked
    // on a full queue wakes and ends.
    ~ScanPipeline() override { Stop(); }

    // Starts the scanner thread, then delivers batches on this thread until the scanner is done
    // and the queue is empty. The join orders the thread's writes to result_ and error_ before
    // they are read here. Cancelled only means this side stopped taking batches; any other
    // exception is rethrown here.
    FastXmlScanner::Result Run(std::FILE* file, FastXmlScanner& scanner, SessionSink& sink, Session& session,
                               long long total, long long& offset) {
        // Taken on the calling thread, so the scanner thread's PlainName calls never reach the
        // session.
        plainName_ = sink.PlainName();
        thread_ = std::thread([&] {
            try {
                result_ = scanner.Scan(file, *this, [&](long long consumed) {
                    // Each progress report ends the current batch, so progress and the events
                    // before it arrive promptly even when the batch is far from full. The offset
                    // slot carries the consumed byte count.
                    Put('P', consumed);
                    Push();
                });
                // Hands over the last partial batch.
                Push();
            } catch (const Cancelled&) {
            } catch (...) {
                error_ = std::current_exception();
            }
            // done_ is set under the lock and announced, so Take can end once the queue is empty.
            std::lock_guard lock(mutex_);
            done_ = true;
            changed_.notify_all();
        });
        std::string batch;
        while (Take(batch))
            Deliver(batch, sink, session, total, offset);
        Stop();
        if (error_) std::rethrow_exception(error_);
        return result_;
    }

    // On the scanner's thread.
    void Start(const char* name, const char** attributes) override {
        Put('S', scanner_->Offset());
        PutString(name);
        // The count is of strings, two per attribute: lat="1" lon="2" gives 4.
        std::uint32_t strings = 0;
        while (attributes[strings])
            ++strings;
        out_.append(reinterpret_cast<const char*>(&strings), sizeof strings);
        for (std::uint32_t i = 0; i < strings; ++i)
            PutString(attributes[i]);
        // A batch is handed over once it reaches 64 KiB, and an event is never split across
        // batches.
        if (out_.size() >= kBatchBytes) Push();
    }
    void End(const char* name) override {
        Put('E', scanner_->Offset());
        PutString(name);
        if (out_.size() >= kBatchBytes) Push();
    }
    void Chars(const char* text, std::size_t length) override { PutBytes('C', text, length); }

    const char* PlainName() const override { return plainName_; }
    void Plain(const char* bytes, std::size_t length) override { PutBytes('L', bytes, length); }

    void SetScanner(FastXmlScanner* scanner) { scanner_ = scanner; }

  private:
    struct Cancelled {};
    static constexpr std::size_t kBatchBytes = 64 * 1024;
    static constexpr std::size_t kMaxQueued = 8;

    void Put(char kind, long long offset) {
        out_.push_back(kind);
        out_.append(reinterpret_cast<const char*>(&offset), sizeof offset);
    }
    // The NUL is copied too; Deliver finds each string's end by it.
    void PutString(const char* text) { out_.append(text, std::strlen(text) + 1); }
    // An event that carries bytes: text, or a plain element.
    void PutBytes(char kind, const char* bytes, std::size_t length) {
        Put(kind, scanner_->Offset());
        // A 64-bit length, so the bytes need no terminator.
        const std::uint64_t n = length;
        out_.append(reinterpret_cast<const char*>(&n), sizeof n);
        out_.append(bytes, length);
        if (out_.size() >= kBatchBytes) Push();
    }

    // Hands the batch over, waiting while the queue is full.
    void Push() {
        // Blocks while kMaxQueued batches wait, so a scanner faster than the handler queues at
        // most 8 of them.
        if (out_.empty()) return;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queue_.size() < kMaxQueued || cancel_; });
        // Cancelled unwinds the scanner out of Scan, and the thread's catch swallows it.
        if (cancel_) throw Cancelled{};
        queue_.push_back(std::move(out_));
        // The moved-from string is cleared to a known empty state. A spare buffer returned by
        // Take, if there is one, then replaces it, so its capacity is reused.
        out_.clear();
        if (!spare_.empty()) {
            out_ = std::move(spare_.back());
            spare_.pop_back();
            out_.clear();
        }
        changed_.notify_all();
    }

    bool Take(std::string& batch) {
        std::unique_lock lock(mutex_);
        // The batch just delivered returns to spare_ for Push to reuse. The first call's empty
        // string with no capacity is not kept.
        if (!batch.empty() || batch.capacity()) spare_.push_back(std::move(batch));
        // Returns false only when the scanner is done and every queued batch has been taken, so no
        // event at the end is lost.
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (queue_.empty()) return false;
        batch = std::move(queue_.front());
        queue_.pop_front();
        // Wakes a scanner waiting for room in the queue.
        changed_.notify_all();
        return true;
    }

    void Stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            // cancel_ is set only when the scanner has not finished, which means this side is
            // leaving early.
            cancel_ = !done_;
            changed_.notify_all();
        }
        thread_.join();
    }

    static long long ReadOffset(const char*& p) {
        long long v;
        // Copied, because the value sits at any byte position in the batch.
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }

    void Deliver(const std::string& batch, SessionSink& sink, Session& session, long long total,
                 long long& offset) {
        // Sets offset before each dispatch, so the handler's position during an event is the
        // scanner's offset for that event; a 'P' event carries the consumed byte count there. Any
        // kind other than P, E, C or L is a start tag.
        const char* p = batch.data();
        const char* end = p + batch.size();
        while (p < end) {
            const char kind = *p++;
            offset = ReadOffset(p);
            if (kind == 'P') {
                session.Progress(offset, total);
            } else if (kind == 'E') {
                sink.End(p);
                p += std::strlen(p) + 1;
            } else if (kind == 'C' || kind == 'L') {
                std::uint64_t n;
                std::memcpy(&n, p, sizeof n);
                p += sizeof n;
                if (kind == 'C')
                    sink.Chars(p, n);
                else
                    sink.Plain(p, n);
                p += n;
            } else {
                const char* name = p;
                p += std::strlen(p) + 1;
                std::uint32_t strings;
                std::memcpy(&strings, p, sizeof strings);
                p += sizeof strings;
                // The pointers refer into batch, which lives until Take recycles it after this
                // call returns.
                attributes_.clear();
                for (std::uint32_t i = 0; i < strings; ++i) {
                    attributes_.push_back(p);
                    p += std::strlen(p) + 1;
                }
                attributes_.push_back(nullptr);
                sink.Start(name, attributes_.data());
            }
        }
    }

    FastXmlScanner* scanner_ = nullptr;
    const char* plainName_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::vector<std::string> spare_;
    std::string out_;
    std::vector<const char*> attributes_;
    bool done_ = false;
    bool cancel_ = false;
    // Stays Error when Scan does not return.
    FastXmlScanner::Result result_ = FastXmlScanner::Result::Error;
    std::exception_ptr error_;
};

// Hands the scanner's events straight to the session on the calling thread.
class DirectSink : public XmlEventSink {
  public:
    // Each event first copies the scanner's offset into offset_, which the handler's position
    // reads, so the position names the construct being delivered.
    DirectSink(SessionSink& sink, const FastXmlScanner& scanner, long long& offset)
        : sink_(sink), scanner_(scanner), offset_(offset) {}
    void Start(const char* name, const char** attributes) override {
        offset_ = scanner_.Offset();
        sink_.Start(name, attributes);
    }
    void End(const char* name) override {
        offset_ = scanner_.Offset();
        sink_.End(name);
    }
    void Chars(const char* text, std::size_t length) override {
        offset_ = scanner_.Offset();
        sink_.Chars(text, length);
    }
    const char* PlainName() const override { return sink_.PlainName(); }
    void Plain(const char* bytes, std::size_t length) override {
        offset_ = scanner_.Offset();
        sink_.Plain(bytes, length);
    }

  private:
    SessionSink& sink_;
    const FastXmlScanner& scanner_;
    long long& offset_;
};

// Below this size a second thread costs more than it saves.
constexpr long long kPipelineBytes = 4LL << 20;

}  // namespace

void ParseXmlFile(const std::string& path, XmlStreamHandler& handler) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error(Tr("ファイルが開けません。"));
    // The size, found by seeking to the end, is the progress total and picks the reader: the
    // calling thread below 4 MiB, ScanPipeline from 4 MiB on.
    std::fseek(file.get(), 0, SEEK_END);
    long long total = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    // An empty file is refused before either reader runs.
    if (total == 0) throw XmlParseError(Tr("ファイルが空です。"));

    FastXmlScanner::Result result;
    FastXmlScanner scanner;
    {
        // The block ends this Session, detaching it from the handler, before any second read
        // builds a new one. pipeline is declared after session and sink, so its destructor joins
        // the scanner thread while they still exist.
        Session session(handler, total);
        long long offset = 0;
        // Replaces the expat position Attach set: during the scan, the handler reads offset, which
        // the sinks and the progress callback keep current.
        XmlSessionAccess::AttachOffset(handler, &offset);
        SessionSink sink(session);
        if (total < kPipelineBytes) {
            DirectSink direct(sink, scanner, offset);
            result = scanner.Scan(file.get(), direct, [&](long long consumed) {
                offset = consumed;
                session.Progress(consumed, total);
            });
        } else {
            ScanPipeline pipeline;
            pipeline.SetScanner(&scanner);
            result = pipeline.Run(file.get(), scanner, sink, session, total, offset);
        }
        if (result == FastXmlScanner::Result::Ok) {
            // Finish may still throw a stored handler failure or a bound reached inside Session.
            session.Finish();
            return;
        }
    }
    // Both second reads start again from the beginning of the file.
    std::rewind(file.get());
    if (result == FastXmlScanner::Result::Unsupported) {
        // Unsupported means nothing reached the handler, so the general parser delivers the whole
        // document afresh.
        ParseWithExpat(file.get(), total, handler);
        return;
    }
    // Not well-formed: the general parser names the fault as usual. Past a
    // bound there is none to name, and the general parser would first hold
    // all of an element's attributes.
    if (!scanner.ErrorIsLimit()) {
        // A fault the general parser finds leaves through its exception, with its own wording,
        // line and column.
        NoEvents check;
        ParseWithExpat(file.get(), total, check);
        // It found none; the scanner's own finding stands.
        std::rewind(file.get());
    }
    long long line = 1, column = 1;
    for (long long i = 0; i < scanner.ErrorOffset(); ++i) {
        int c = std::fgetc(file.get());
        if (c == EOF) break;
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    throw XmlParseError(XmlErrorAt(line, column, scanner.ErrorText()));
}

void ParseXmlText(std::string_view text, XmlStreamHandler& handler) {
    // Only the general parser reads here. The whole text is fed as one final piece, so a fault
    // throws from Feed before Progress is reported.
    Session session(handler, static_cast<long long>(text.size()));
    session.Feed(text.data(), text.size(), true);
    session.Progress(static_cast<long long>(text.size()), static_cast<long long>(text.size()));
    session.Finish();
}

void ParseXmlChunks(const std::function<size_t(char*, size_t)>& read, XmlStreamHandler& handler) {
    // The total is 0 because the length is unknown. A read of 0 bytes ends the input and is fed as
    // the final piece, so read must return 0 only at the end.
    Session session(handler, 0);
    std::vector<char> buffer(1 << 16);
    long long consumed = 0;
    for (;;) {
        const size_t n = read(buffer.data(), buffer.size());
        session.Feed(buffer.data(), n, n == 0);
        consumed += static_cast<long long>(n);
        session.Progress(consumed, 0);
        if (n == 0) break;
    }
    session.Finish();
}

// ---------------------------------------------------------------- writer

XmlStreamWriter::XmlStreamWriter(std::function<void(std::string_view)> sink, bool indent)
    : sink_(std::move(sink)), indent_(indent) {
    // Room for 128 KiB, as StartElement flushes once 64 KiB are buffered.
    buffer_.reserve(1 << 17);
}

// Among control bytes, only tab, LF and CR pass; otherwise each step goes by the length
// XmlUtf8Length accepts. An empty text is writable.
bool XmlStreamWriter::IsWritableText(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r') return false;
        const int length = XmlUtf8Length(p, end);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

std::string XmlStreamWriter::WritableText(std::string_view text) {
    // A writable text is returned unchanged. Otherwise each rejected control byte, and each byte
    // where no accepted sequence starts, is dropped singly, so valid characters after a broken
    // sequence are kept. Example: "a\x01b" gives "ab".
    if (IsWritableText(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r') {
            ++p;
            continue;
        }
        const int length = XmlUtf8Length(p, end);
        if (length == 0) {
            ++p;  // the rest of a broken sequence goes byte by byte
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
        p += length;
    }
    return out;
}

void XmlStreamWriter::Declaration() {
    Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    NewLine();
}

void XmlStreamWriter::NewLine() {
    if (indent_) buffer_.push_back('\n');
}

void XmlStreamWriter::Indent() {
    // One tab per open element. StartElement calls this before pushing, so the root gets none.
    if (indent_) buffer_.append(stack_.size(), '\t');
}

void XmlStreamWriter::CloseStartTag() {
    if (!startTagOpen_) return;
    buffer_.push_back('>');
    startTagOpen_ = false;
}

void XmlStreamWriter::StartElement(std::string_view name) {
    // An element holding text takes no child. The first child closes the parent's start tag and
    // starts a new line; later children find it already closed. The new start tag stays open for
    // Attribute calls.
    if (!stack_.empty()) {
        Open& parent = stack_.back();
        if (parent.hasText) throw std::logic_error("mixed content");
        if (!parent.hasChildren) {
            CloseStartTag();
            NewLine();
            parent.hasChildren = true;
        }
    }
    Indent();
    buffer_.push_back('<');
    Append(name);
    stack_.push_back(Open{std::string(name)});
    startTagOpen_ = true;
    // Once 64 KiB are buffered, the buffer goes to the sink. Only this and Preformatted hand it
    // over; other calls just add to it.
    if (buffer_.size() >= (1 << 16)) Flush();
}

void XmlStreamWriter::Attribute(std::string_view name, std::string_view value) {
    // Allowed only while the start tag is open, before any content or child.
    if (!startTagOpen_) throw std::logic_error("attribute after content");
    if (!IsWritableText(value)) throw std::invalid_argument("invalid character in XML text");
    buffer_.push_back(' ');
    Append(name);
    Append("=\"");
    AppendEscaped(value, true);
    buffer_.push_back('"');
}

// Appends the text as given, with neither the character check nor the escaping that Text performs,
// and with no check for children. It still closes the start tag and marks the element as holding
// text.
void XmlStreamWriter::PlainText(std::string_view text) {
    Open& e = stack_.back();
    CloseStartTag();
    e.hasText = true;
    Append(text);
}

void XmlStreamWriter::PlainAttribute(std::string_view name, std::string_view value) {
    // Writes the pair as given, with no check for an open start tag and no escaping.
    buffer_.push_back(' ');
    Append(name);
    Append("=\"");
    Append(value);
    buffer_.push_back('"');
}

void XmlStreamWriter::Text(std::string_view text) {
    // Needs an open element. Checks the characters, refuses text after children, then escapes in
    // text mode.
    if (!IsWritableText(text)) throw std::invalid_argument("invalid character in XML text");
    Open& e = stack_.back();
    if (e.hasChildren) throw std::logic_error("mixed content");
    CloseStartTag();
    e.hasText = true;
    AppendEscaped(text, false);
}

void XmlStreamWriter::Cdata(std::string_view text) {
    if (!IsWritableText(text)) throw std::invalid_argument("invalid character in XML text");
    Open& e = stack_.back();
    if (e.hasChildren) throw std::logic_error("mixed content");
    CloseStartTag();
    e.hasText = true;
    // "]]>" cannot stand inside a section: close it after "]]" and open a
    // new one for the ">".
    Append("<![CDATA[");
    // Example: a]]>b is written as <![CDATA[a]]]]><![CDATA[>b]]>.
    for (;;) {
        size_t at = text.find("]]>");
        if (at == std::string_view::npos) break;
        Append(text.substr(0, at + 2));
        Append("]]><![CDATA[");
        text.remove_prefix(at + 2);
    }
    Append(text);
    Append("]]>");
}

void XmlStreamWriter::EndElement() {
    // Needs an open element. An open start tag becomes self-closing, with a space before "/>" when
    // indenting. An element with text gets its end tag on the same line. An element with children
    // gets its end tag on a new line, indented by the depth left after the pop, which is the
    // element's own.
    Open e = std::move(stack_.back());
    stack_.pop_back();
    if (startTagOpen_) {
        Append(indent_ ? " />" : "/>");
        startTagOpen_ = false;
    } else if (e.hasText) {
        Append("</");
        Append(e.name);
        buffer_.push_back('>');
    } else {
        Indent();
        Append("</");
        Append(e.name);
        buffer_.push_back('>');
    }
    // Every element ends its line, so the next sibling or the parent's end tag starts on a fresh
    // line.
    NewLine();
}

void XmlStreamWriter::TextElement(std::string_view name, std::string_view text, bool cdata) {
    StartElement(name);
    if (cdata)
        Cdata(text);
    else
        Text(text);
    EndElement();
}

void XmlStreamWriter::AppendEscaped(std::string_view text, bool attribute) {
    // Copies each run between special characters in one append. Text escapes &, < and >. Attribute
    // values escape &, < and the double quote, plus tab, CR and LF as character references, since
    // a parser turns literal ones in an attribute into spaces. Example: a"b<tab>c becomes
    // a&quot;b&#09;c.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* replacement = nullptr;
        switch (text[i]) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '>':
                replacement = attribute ? nullptr : "&gt;";
                break;
            case '"':
                replacement = attribute ? "&quot;" : nullptr;
                break;
            case '\t':
                replacement = attribute ? "&#09;" : nullptr;
                break;
            case '\r':
                replacement = attribute ? "&#13;" : nullptr;
                break;
            case '\n':
                replacement = attribute ? "&#10;" : nullptr;
                break;
            default:
                break;
        }
        if (!replacement) continue;
        buffer_.append(text.data() + start, i - start);
        buffer_.append(replacement);
        start = i + 1;
    }
    buffer_.append(text.data() + start, text.size() - start);
}

void XmlStreamWriter::Flush() {
    // Nothing is sent for an empty buffer.
    if (buffer_.empty()) return;
    sink_(buffer_);
    buffer_.clear();
}

void XmlStreamWriter::Nest(std::string_view name) {
    // Records an element on the stack with the flags given here, writing no start tag and leaving
    // none open. EndElement still writes its end tag.
    stack_.push_back(Open{std::string(name), true, false});
    startTagOpen_ = false;
}

void XmlStreamWriter::Preformatted(std::string_view xml) {
    // Empty input changes nothing. Like StartElement, it refuses an element with text and closes
    // the parent's start tag before its first child. The buffer is flushed first so the sink
    // receives bytes in order. Then xml goes to the sink directly, unbuffered and unchecked.
    if (xml.empty()) return;
    Open& parent = stack_.back();
    if (parent.hasText) throw std::logic_error("mixed content");
    if (!parent.hasChildren) {
        CloseStartTag();
        NewLine();
        parent.hasChildren = true;
    }
    Flush();
    sink_(xml);
}

}  // namespace tb
