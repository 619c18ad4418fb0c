// Streaming XML for the interchange formats. The reader feeds a file through
// expat and hands the caller one small subtree at a time (a track point, a
// waypoint, a metadata block), so files of any size are read in bounded
// memory. The writer produces the same bytes as a DOM saved with pugixml's
// default formatting, without holding the document.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

// The file is not well-formed XML (or hostile: entity expansion beyond bounds).
class XmlParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class XmlSubtree;

// A read-only view of one element of a collected subtree.
class XmlNode {
  public:
    XmlNode() = default;
    XmlNode(const XmlSubtree* tree, int index) : tree_(tree), index_(index) {}

    explicit operator bool() const { return tree_ != nullptr && index_ >= 0; }
    const std::string& name() const;
    // Character data directly inside the element, CDATA sections included.
    const std::string& text() const;
    bool hasChildElements() const;
    // nullptr when the attribute is absent.
    const std::string* attribute(std::string_view name) const;

    XmlNode firstChild() const;
    XmlNode nextSibling() const;

    struct Children;
    Children children() const;

  private:
    const XmlSubtree* tree_ = nullptr;
    int index_ = -1;
};

// Range over the child elements of a node.
class XmlChildIterator {
  public:
    explicit XmlChildIterator(XmlNode node) : node_(node) {}
    XmlNode operator*() const { return node_; }
    XmlChildIterator& operator++() {
        node_ = node_.nextSibling();
        return *this;
    }
    bool operator!=(const XmlChildIterator& other) const {
        return static_cast<bool>(node_) != static_cast<bool>(other.node_);
    }

  private:
    XmlNode node_;
};

struct XmlNode::Children {
    XmlNode first;
    XmlChildIterator begin() const { return XmlChildIterator(first); }
    XmlChildIterator end() const { return XmlChildIterator(XmlNode()); }
};
inline XmlNode::Children XmlNode::children() const {
    return Children{firstChild()};
}

// Storage of one collected subtree; nodes and their strings are reused
// between subtrees so a long run of small elements allocates nothing.
class XmlSubtree {
  public:
    struct Node {
        std::string name;
        std::string text;
        std::vector<std::string> attributes;  // name, value, name, value...
        int attributeCount = 0;
        int firstChild = -1;
        int lastChild = -1;
        int nextSibling = -1;
    };

    void Clear() { used_ = 0; }
    int Size() const { return used_; }
    int Add(int parent, const char* name, const char** attributes);
    Node& at(int index) { return nodes_[static_cast<size_t>(index)]; }
    const Node& at(int index) const { return nodes_[static_cast<size_t>(index)]; }
    XmlNode Root() const { return used_ > 0 ? XmlNode(this, 0) : XmlNode(); }

  private:
    std::vector<Node> nodes_;
    int used_ = 0;
};

// What the reader does with an element whose start it reports.
enum class XmlAction {
    Descend,  // report its child elements one by one; its own text is dropped
    Collect,  // gather the whole element into a subtree and report it at its end
    Skip,     // ignore the element and everything in it
};

// An element read whole from the file's bytes (XmlStreamHandler::
// OnPlainElement): a start tag with attributes, then child elements that hold
// ASCII text only. Nothing in it needs decoding, so values are views of the
// file's bytes.
class XmlPlainElement {
  public:
    // Only for bytes the file scanner found to be such an element.
    explicit XmlPlainElement(std::string_view bytes);
    std::string_view Name() const { return name_; }
    // f(name, value) for each attribute, in order.
    template <class F>
    void ForEachAttribute(F&& f) const {
        std::size_t at = name_.size() + 1;
        std::string_view name, value;
        while (NextAttribute(at, name, value))
            f(name, value);
    }
    // f(name, text) for each child element, in order.
    template <class F>
    void ForEachChild(F&& f) const {
        ForEachChild([](std::string_view) {}, f);
    }
    // The same, with space(whitespace) for the white space before each child
    // and before the end tag, where there is any.
    template <class S, class F>
    void ForEachChild(S&& space, F&& f) const {
        std::size_t at = content_;
        std::string_view white, name, text;
        while (NextChild(at, white, name, text)) {
            if (!white.empty()) space(white);
            if (name.empty()) break;
            f(name, text);
        }
    }
    bool Empty() const { return content_ == std::string_view::npos; }

  private:
    bool NextAttribute(std::size_t& at, std::string_view& name, std::string_view& value) const;
    // false at the end; an empty name with the white space before the end tag.
    bool NextChild(std::size_t& at, std::string_view& space, std::string_view& name, std::string_view& text) const;

    std::string_view bytes_;
    std::string_view name_;
    std::size_t content_ = 0;  // after the start tag; npos for an empty element
};

class XmlStreamHandler {
  public:
    virtual ~XmlStreamHandler() = default;
    // depth 0 is the root element. attributes: NULL-terminated name/value pairs.
    virtual XmlAction OnStart(int depth, const char* name, const char** attributes) = 0;
    // A collected element, complete.
    virtual void OnCollected(int depth, XmlNode element) = 0;
    // End of an element that was descended into.
    virtual void OnEnd(int depth, const char* name) {
        (void)depth;
        (void)name;
    }
    // Elements of this name may be offered whole to OnPlainElement, which
    // saves building their subtree. nullptr: none.
    virtual const char* PlainElementName() const { return nullptr; }
    // Such an element at depth, where OnStart would be called for it. True
    // when the handler took it; false to have it reported as usual.
    virtual bool OnPlainElement(int depth, const XmlPlainElement& element) {
        (void)depth;
        (void)element;
        return false;
    }
    // Bytes of the file consumed so far (after each buffer).
    virtual void OnProgress(long long consumed, long long total) {
        (void)consumed;
        (void)total;
    }

    // During a callback: the byte offset reached in the input, and its size.
    long long CurrentByte() const { return position_ ? position_(parser_) : 0; }
    long long TotalBytes() const { return total_; }

  private:
    friend class XmlSessionAccess;
    long long (*position_)(void*) = nullptr;
    void* parser_ = nullptr;
    long long total_ = 0;
};

// Reads the file through the handler. The whole file is always checked for
// well-formedness: a parse error is raised (XmlParseError) even when the
// handler raised an error earlier, since a broken file must count as broken
// whatever was found in it first. Otherwise an error the handler raised is
// raised again after the parse; the handler sees no further events after it.
// Raises std::runtime_error when the file cannot be opened.
void ParseXmlFile(const std::string& path, XmlStreamHandler& handler);
void ParseXmlText(std::string_view text, XmlStreamHandler& handler);
// The same for bytes that arrive in pieces (an archive entry being
// inflated): read(buffer, size) fills up to size bytes and returns how many,
// 0 at the end. An error it raises ends the parse.
void ParseXmlChunks(const std::function<size_t(char*, size_t)>& read, XmlStreamHandler& handler);

// ParseXmlFile for a reader that adds to the tour as it goes: a file that is
// not well-formed is rolled back (the tour stays as it was); anything else,
// also an error the reader raised, keeps what was read. The error is raised again.
template <class Reader>
void ParseXmlFileInto(const std::string& path, Reader& reader) {
    try {
        ParseXmlFile(path, reader);
    } catch (const XmlParseError&) {
        reader.Rollback();
        throw;
    } catch (...) {
        reader.Commit();
        throw;
    }
    reader.Commit();
}

// Builds XML text in the layout of a pugixml DOM save: with indentation each
// element on its own line indented by tabs, an element holding only text on
// one line, "<a />" for an empty element; without it no line breaks at all.
// Text must be valid UTF-8 without control characters other than tab, line
// feed and carriage return; Text, Cdata and Attribute raise
// std::invalid_argument otherwise, so the output is always well-formed.
class XmlStreamWriter {
  public:
    // sink receives the output in pieces.
    XmlStreamWriter(std::function<void(std::string_view)> sink, bool indent);
    ~XmlStreamWriter() = default;

    void Declaration();  // <?xml version="1.0" encoding="UTF-8"?>
    void StartElement(std::string_view name);
    void Attribute(std::string_view name, std::string_view value);
    void Text(std::string_view text);
    void Cdata(std::string_view text);
    // Text known to need neither checks nor escapes (numbers, times).
    void PlainText(std::string_view text);
    void PlainAttribute(std::string_view name, std::string_view value);
    void EndElement();
    // Convenience: <name>text</name> as plain text or CDATA.
    void TextElement(std::string_view name, std::string_view text, bool cdata);
    // Writes out what is buffered.
    void Flush();

    // Parallel formatting of long runs of elements. A writer for one part goes
    // on inside elements that another writer has opened and given children:
    // Nest pushes one of them without output.
    void Nest(std::string_view name);
    // Appends the output of such a writer (with the same nesting and
    // indentation) as children of the current element.
    void Preformatted(std::string_view xml);

    // Checks text before anything of an item is written.
    static bool IsWritableText(std::string_view text);
    // The text without what IsWritableText refuses (control characters,
    // broken sequences, U+FFFE/FFFF), for readers whose formats allow them.
    static std::string WritableText(std::string_view text);

  private:
    void CloseStartTag();
    void NewLine();
    void Indent();
    void Append(std::string_view s) { buffer_.append(s); }
    void AppendEscaped(std::string_view text, bool attribute);

    struct Open {
        std::string name;
        bool hasChildren = false;
        bool hasText = false;
    };
    std::function<void(std::string_view)> sink_;
    bool indent_;
    bool startTagOpen_ = false;
    std::vector<Open> stack_;
    std::string buffer_;
};

}  // namespace tb
