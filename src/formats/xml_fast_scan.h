// A fast well-formedness checking scanner for the plain XML that GPS files
// use: UTF-8, no document type declaration. It reads several times faster
// than the general parser, which large track logs need; documents outside
// that subset are reported as unsupported before any event is delivered, and
// the general parser takes them.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tb {

// Length of the UTF-8 sequence at p (before end) when it is well formed and
// encodes a character XML allows at or above U+0080, 1 for any ASCII byte,
// else 0.
int XmlUtf8Length(const unsigned char* p, const unsigned char* end);

class XmlEventSink {
  public:
    virtual ~XmlEventSink() = default;
    // attributes: NULL-terminated name/value pairs.
    virtual void Start(const char* name, const char** attributes) = 0;
    virtual void End(const char* name) = 0;
    virtual void Chars(const char* text, std::size_t length) = 0;
    // Elements of this name below the root may come whole through Plain()
    // when they are plain: a start tag, then child elements holding ASCII
    // text only, with no references, comments or carriage returns in values
    // and texts. Large track logs are millions of them. nullptr: none.
    virtual const char* PlainName() const { return nullptr; }
    // Such an element, from its start tag to its end tag, well-formed.
    virtual void Plain(const char* bytes, std::size_t length) {
        (void)bytes;
        (void)length;
    }
};

// Length of the plain element (see XmlEventSink::PlainName) whose start tag
// begins at s, or 0 when it is none or does not end before end.
std::size_t PlainElementLength(const unsigned char* s, const unsigned char* end);

class FastXmlScanner {
  public:
    enum class Result {
        Ok,
        Unsupported,  // nothing was delivered; use the general parser
        Error,        // not well-formed; see ErrorText() and ErrorOffset()
    };

    // progress receives the bytes consumed so far after each read.
    Result Scan(std::FILE* file, XmlEventSink& sink, const std::function<void(long long)>& progress);
    // Byte offset of the construct being delivered.
    long long Offset() const { return base_ + static_cast<long long>(tokenStart_); }
    const std::string& ErrorText() const { return error_; }
    long long ErrorOffset() const { return errorOffset_; }
    // The error is a bound of input_limits.h: all before it was well-formed.
    bool ErrorIsLimit() const { return limit_; }

  private:
    bool Fill();
    bool Fail(const char* message, std::size_t at);
    bool Limit(const char* message, std::size_t at);

    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t tokenStart_ = 0;
    long long base_ = 0;  // file offset of buffer_[0]
    bool eof_ = false;
    std::size_t minRead_ = 0;  // free bytes a read needs before the buffer grows
    std::FILE* file_ = nullptr;
    std::string error_;
    long long errorOffset_ = 0;
    bool limit_ = false;
};

}  // namespace tb
