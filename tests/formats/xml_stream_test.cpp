/*
 * Exercises the streaming XML reader and writer. The reader calls a handler's OnStart with each
 * element's depth and name. The action it returns descends, skips the subtree, or collects the
 * subtree whole for OnCollected as an XmlNode, and OnEnd is expected only for elements descended
 * into. ParseXmlText uses the general parser and ParseXmlFile a separate file scanner, and several
 * tests require both to report the same events and to refuse the same inputs with XmlParseError.
 * The writer feeds a sink callback and must match the bytes pugixml saves for the same tree.
 */
#include "formats/xml_stream.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

#include "formats/input_limits.h"
#include "test_support.h"

namespace tb {
namespace {

// Elements named item are collected, elements named skip are skipped, and all others are descended
// into. A collected item logs its a attribute, or - when it has none, and logs each child as
// [name=text].
struct Recorder : XmlStreamHandler {
    std::vector<std::string> events;
    XmlAction OnStart(int depth, const char* name, const char**) override {
        events.push_back("start " + std::to_string(depth) + " " + name);
        if (std::string(name) == "item") return XmlAction::Collect;
        if (std::string(name) == "skip") return XmlAction::Skip;
        return XmlAction::Descend;
    }
    void OnCollected(int depth, XmlNode node) override {
        std::string s =
            "item " + std::to_string(depth) + " " + (node.attribute("a") ? *node.attribute("a") : "-");
        for (XmlNode child : node.children())
            s += " [" + child.name() + "=" + child.text() + "]";
        events.push_back(s);
    }
    void OnEnd(int depth, const char* name) override {
        events.push_back("end " + std::to_string(depth) + " " + name);
    }
};

TEST(XmlStreamReader, CollectsSubtreesAndKeepsPrefixesAndCdata) {
    Recorder r;
    ParseXmlText(
        "<root><item a='1'><ns:x>t<![CDATA[<c>]]>&amp;</ns:x><y/></item><skip><item/></skip>"
        "<group><item><z>2</z></item></group></root>",
        r);
    // The collected child keeps its ns: prefix, and its text joins the plain text, the CDATA
    // content and the decoded &amp;. The item inside skip is never reported, and neither collected
    // nor skipped elements get an end event.
    std::vector<std::string> expected = {"start 0 root",   "start 1 item",  "item 1 1 [ns:x=t<c>&] [y=]",
                                         "start 1 skip",   "start 1 group", "start 2 item",
                                         "item 2 - [z=2]", "end 1 group",   "end 0 root"};
    EXPECT_EQ(r.events, expected);
}

// On a well-formed text, a handler's exception reaches the caller as itself. On a text that is
// also malformed, the reader reports XmlParseError instead.
TEST(XmlStreamReader, ParseErrorWinsOverAnEarlierHandlerError) {
    struct Thrower : Recorder {
        XmlAction OnStart(int depth, const char* name, const char** a) override {
            // Throws at a, which comes before the mismatched </r> in the second text.
            if (depth == 1) throw std::runtime_error("handler");
            return Recorder::OnStart(depth, name, a);
        }
    };
    Thrower ok;
    EXPECT_THROW(ParseXmlText("<r><a/><b/></r>", ok), std::runtime_error);
    Thrower broken;
    EXPECT_THROW(ParseXmlText("<r><a/><b></r>", broken), XmlParseError);
}

TEST(XmlStreamReader, RefusesHostileEntities) {
    // Each case must end in XmlParseError. The first nests entities where each level repeats the
    // one below 16 times, so f alone stands for 16^5 copies of a. The others are an external
    // SYSTEM entity, text that is not XML, and empty input.
    const char* cases[] = {
        // exponential expansion
        "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
        "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
        "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
        "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
        "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
        "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>]>"
        "<r><item>&f;&f;&f;&f;</item></r>",
        // external entity
        "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r><item>&x;</item></r>",
        "not xml at all",
        "",
    };
    for (const char* text : cases) {
        Recorder r;
        EXPECT_THROW(ParseXmlText(text, r), XmlParseError) << text;
    }
}

// The streaming writer must give the bytes a pugixml DOM would save.
TEST(XmlStreamWriter, MatchesPugixmlLayoutInBothModes) {
    // Both layouts are checked: tab indentation against format_indent, and raw output against
    // format_raw.
    for (bool indent : {true, false}) {
        std::string out;
        XmlStreamWriter w([&](std::string_view s) { out.append(s); }, indent);
        w.Declaration();
        w.StartElement("gpx");
        w.Attribute("version", "1.1");
        // Every character that needs escaping, plus tab, CR and LF, must be escaped the way
        // pugixml escapes it.
        w.Attribute("a", "x&<>\"'\t\r\n y");
        w.StartElement("metadata");
        // The last argument picks CDATA (true) or escaped text (false), as the node_cdata and
        // node_pcdata children built below do. This value holds ]]> twice, which a single CDATA
        // section cannot contain.
        w.TextElement("name", "a]]>b]]>", true);
        w.TextElement("desc", "t&<>\"'\t z 日本", false);
        // Empty escaped text, empty CDATA and an element with no child at all must also match
        // pugixml byte for byte.
        w.TextElement("empty", "", false);
        w.TextElement("emptyc", "", true);
        w.StartElement("noch");
        w.EndElement();
        w.StartElement("author");
        w.TextElement("name", "x", true);
        w.EndElement();
        w.EndElement();
        w.EndElement();
        w.Flush();

        pugi::xml_document d;
        auto decl = d.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        auto r = d.append_child("gpx");
        r.append_attribute("version") = "1.1";
        r.append_attribute("a") = "x&<>\"'\t\r\n y";
        auto m = r.append_child("metadata");
        m.append_child("name").append_child(pugi::node_cdata).set_value("a]]>b]]>");
        m.append_child("desc").append_child(pugi::node_pcdata).set_value("t&<>\"'\t z 日本");
        m.append_child("empty").append_child(pugi::node_pcdata).set_value("");
        m.append_child("emptyc").append_child(pugi::node_cdata).set_value("");
        m.append_child("noch");
        m.append_child("author").append_child("name").append_child(pugi::node_cdata).set_value("x");
        std::ostringstream os;
        d.save(os, "\t", indent ? pugi::format_indent : pugi::format_raw, pugi::encoding_utf8);
        EXPECT_EQ(out, os.str()) << "indent " << indent;

        // and the CDATA text survives a parse
        struct NameReader : XmlStreamHandler {
            std::string name;
            XmlAction OnStart(int, const char* n, const char**) override {
                return std::string(n) == "name" ? XmlAction::Collect : XmlAction::Descend;
            }
            void OnCollected(int, XmlNode node) override {
                if (name.empty()) name = node.text();
            }
        } reader;
        ParseXmlText(out, reader);
        // Whatever form the writer gave ]]>, parsing the output yields the original string.
        EXPECT_EQ(reader.name, "a]]>b]]>");
    }
}

TEST(XmlStreamWriter, RefusesTextThatCannotBeWellFormed) {
    std::string out;
    XmlStreamWriter w([&](std::string_view s) { out.append(s); }, true);
    w.StartElement("a");
    // A control character other than tab, CR and LF, bytes that are not UTF-8, and a truncated
    // multibyte sequence are each refused with invalid_argument.
    EXPECT_THROW(w.Text("bell\x07"), std::invalid_argument);
    EXPECT_THROW(w.Cdata("\xff\xfe"), std::invalid_argument);
    EXPECT_THROW(w.Text("\xe6\x97"), std::invalid_argument);  // cut-off sequence
    EXPECT_TRUE(XmlStreamWriter::IsWritableText("tab\tline\r\n日本"));
}

// Files go through the fast scanner, texts through the general parser: both
// must report the same events, and both must refuse what is not well-formed.
TEST(XmlStreamReader, FileScannerAgreesWithTheGeneralParser) {
    // Descends only into r and collects every other element. Each collected node and its
    // descendants are logged depth first as name{text}, with attributes a, b and x:y.
    struct All : XmlStreamHandler {
        std::vector<std::string> events;
        XmlAction OnStart(int, const char* name, const char**) override {
            return std::string(name) == "r" ? XmlAction::Descend : XmlAction::Collect;
        }
        void OnCollected(int, XmlNode node) override { Dump(node); }
        void Dump(XmlNode node) {
            std::string s = node.name() + "{" + node.text() + "}";
            for (const char* a : {"a", "b", "x:y"})
                if (node.attribute(a)) s += std::string(" ") + a + "=" + *node.attribute(a);
            events.push_back(s);
            for (XmlNode c : node.children())
                Dump(c);
        }
    };
    // Accepted inputs include a BOM with a declaration, attribute values holding whitespace and
    // character references, and comments and processing instructions inside and after the root.
    // They also cover CR and CRLF line ends, a prefixed attribute, a Latin-1 encoding and a small
    // internal entity.
    std::vector<std::string> good = {
        "<r/>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='yes'?>\n<r><e a='1' b=\"2\"/></r>",
        "<r><e a=' t\tab\r\nx &amp;&lt;&#x41;&#66;\"' b='>'>  text &gt; more </e></r>",
        "<r><!-- c - c --><?pi data?><e>a\r\nb\rc<![CDATA[<&>]]>d]]e</e></r>\n<!-- after -->\n",
        "<r><e x:y='日本'>日本語 &#x65E5;</e><e></e><e/></r>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><r><e>\xE9</e></r>",
        "<!DOCTYPE r [<!ENTITY n 'v'>]><r><e>&n;</e></r>",
    };
    // constructs that straddle the scanner's 1 MiB reads
    std::string big = "<r>";
    // Grows past 3 MiB. Attribute lengths cycle through i % 5000 and padding through i % 777, so
    // tags, references, CDATA and comments cross read boundaries at many offsets.
    for (int i = 0; big.size() < 3u << 20; ++i) {
        std::string n = std::to_string(i);
        big += "<e a='" + std::string(static_cast<size_t>(i % 5000), 'v') + "'>" + n + "&amp;" +
               std::string(static_cast<size_t>(i % 777), ' ') + "<![CDATA[" + n + "]]><!--" + n + "--></e>\n";
    }
    big += "</r>";
    good.push_back(big);
    // past a few attributes, duplicates are looked up rather than compared
    std::string many = "<r><e";
    // Forty attributes, a0 to a39, precede a and b. The bad list later reuses this prefix with a7
    // and a39 repeated.
    for (int i = 0; i < 40; ++i)
        many += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    good.push_back(many + " a='x' b='y'/></r>");
    // Each must fail in both readers. The cases are empty or blank input, unclosed or crossed
    // tags, a second root or text outside it, and repeated, unquoted or badly separated
    // attributes. They also include unknown or invalid references, ]]> in text, -- in a comment,
    // control or non-UTF-8 bytes, a declaration inside the root, a bad name, and a broken
    // processing instruction target.
    std::vector<std::string> bad = {
        "",
        "   ",
        "<r>",
        "<r></s>",
        "<r><e></r></e>",
        "<r/><r/>",
        "text<r/>",
        "<r/>text",
        "<r a='1' a='2'/>",
        "<r a=1/>",
        "<r a='<'/>",
        "<r>&unknown;</r>",
        "<r>&#0;</r>",
        "<r>&#xD800;</r>",
        "<r>a]]>b</r>",
        "<r><!-- a -- b --></r>",
        "<r>\x01</r>",
        "<r>\xFF</r>",
        "<r>\xE6\x97</r>",
        "<r><?xml version='1.0'?></r>",
        "<r><![CDATA[x]]></r><![CDATA[y]]>",
        "<1r/>",
        "<r attr/>",
        "<r a='1'b='2'/>",
        "<r></r >x",
        "<r><e>&amp</e></r>",
        "<?xm\xFF\xFF x?><r/>",
        "<r><?p\xE6\x97 x?></r>",
    };
    test::TempDir dir;
    std::string path = dir.File("x.xml");
    for (const std::string& text : good) {
        All fromText, fromFile;
        ParseXmlText(text, fromText);
        test::WriteFileBytes(path, text);
        ParseXmlFile(path, fromFile);
        EXPECT_EQ(fromFile.events, fromText.events) << text;
    }
    // deep opens 5000 nested d elements without closing them; wide puts 200,000 empty children in
    // one collected item.
    std::string deep, wide = "<r><item>";
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    for (int i = 0; i < 200000; ++i)
        wide += "<x/>";
    bad.push_back(deep);
    bad.push_back(wide + "</item></r>");  // well-formed, but no item is that large
    bad.push_back(many + " a7='again'/></r>");
    bad.push_back(many + " a39='again'/></r>");
    for (const std::string& text : bad) {
        All fromText, fromFile;
        // Messages quote only the first 80 characters, because some inputs run to hundreds of
        // kilobytes.
        EXPECT_THROW(ParseXmlText(text, fromText), XmlParseError) << text.substr(0, 80);
        test::WriteFileBytes(path, text);
        EXPECT_THROW(ParseXmlFile(path, fromFile), XmlParseError) << text.substr(0, 80);
    }
}

TEST(XmlStreamReader, BoundsTheAttributesOfOneElement) {
    auto element = [](int count) {
        std::string text = "<r><item";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=''";
        return text + "/></r>";
    };
    test::TempDir dir;
    const std::string path = dir.File("x.xml");
    Recorder r;
    // Exactly kMaxXmlAttributes attributes are accepted, both from a file and from text.
    test::WriteFileBytes(path, element(kMaxXmlAttributes));
    ParseXmlFile(path, r);
    ParseXmlText(element(kMaxXmlAttributes), r);
    // Checked one by one against all the earlier ones, 200,000 attributes
    // took half a minute.
    for (int count : {kMaxXmlAttributes + 1, 200000}) {
        SCOPED_TRACE(count);
        test::WriteFileBytes(path, element(count));
        for (bool fromFile : {true, false}) {
            try {
                Recorder events;
                fromFile ? ParseXmlFile(path, events) : ParseXmlText(element(count), events);
                ADD_FAILURE() << "read";
            } catch (const XmlParseError& e) {
                EXPECT_NE(std::string(e.what()).find("1つの要素の属性が多すぎます"), std::string::npos)
                    << e.what();
            }
        }
    }
}

// Elements a handler names may come whole from the file scanner; taken or
// not, what the handler sees is what the general parser gives.
TEST(XmlStreamReader, PlainElementsReadAsTheGeneralParserReadsThem) {
    // Names p as its plain element. With take off, OnPlainElement declines and each p goes through
    // OnStart and collection. With take on, a p handed over whole is logged by OnPlainElement, and
    // a p that arrives by collection is logged by Record in the same form, so both readers yield
    // one event list.
    struct Plain : XmlStreamHandler {
        bool take = false;
        std::vector<std::string> events;
        const char* PlainElementName() const override { return "p"; }
        XmlAction OnStart(int depth, const char* name, const char** attributes) override {
            const std::string n = name;
            std::string s = "start " + std::to_string(depth) + " " + name;
            // Attributes come as name, value pairs ended by a null name.
            for (const char** a = attributes; *a; a += 2)
                s += std::string(" ") + a[0] + "=" + a[1];
            // a p taken whole has no start of its own
            if (!take || n != "p") events.push_back(s);
            if (n == "q" || n == "p") return XmlAction::Collect;
            return n == "s" ? XmlAction::Skip : XmlAction::Descend;
        }
        void OnCollected(int depth, XmlNode node) override {
            if (take && node.name() == "p") return Record(depth, node);
            events.push_back("collected " + std::to_string(depth));
            Dump(node);
        }
        void Dump(XmlNode node) {
            std::string s = node.name() + "{" + node.text() + "}";
            for (const char* a : {"a", "b"})
                if (node.attribute(a)) s += std::string(" ") + a + "=" + *node.attribute(a);
            events.push_back(s);
            for (XmlNode c : node.children())
                Dump(c);
        }
        // a collected p, as OnPlainElement records one
        void Record(int depth, XmlNode node) {
            std::string s = "p " + std::to_string(depth);
            for (const char* a : {"a", "b"})
                if (node.attribute(a)) s += std::string(" ") + a + "=" + *node.attribute(a);
            for (XmlNode c : node.children())
                s += " [" + c.name() + "=" + c.text() + "]";
            events.push_back(s);
        }
        bool OnPlainElement(int depth, const XmlPlainElement& e) override {
            if (!take) return false;
            std::string s = "p " + std::to_string(depth);
            std::string b;
            // b is held back and appended after a, which matches Record's a-then-b order whatever
            // order the source used.
            e.ForEachAttribute([&](std::string_view n, std::string_view v) {
                if (n == "a") s += " a=" + std::string(v);
                if (n == "b") b = " b=" + std::string(v);
            });
            s += b;
            e.ForEachChild(
                [&](std::string_view n, std::string_view t) { s += " [" + std::string(n) + "=" + std::string(t) + "]"; });
            events.push_back(s);
            // Returning true takes the element. With take off, returning false leaves it to the
            // OnStart and collect path.
            return true;
        }
        void OnEnd(int depth, const char* name) override {
            events.push_back("end " + std::to_string(depth) + " " + name);
        }
    };
    // The plain cases vary the quotes, put > and a double quote inside values, and add space
    // around =. They also put CRLF and blanks between children and include self-closing p. The
    // later cases place p inside a collected q, a skipped s and a descended o.
    std::vector<std::string> good = {
        "<r><p a=\"1\" b='x>y\"'>\r\n  <c>t e\tx</c>\r\n<d/>  <e ></e >\n</p></r>",
        "<r>\r\n<p a = '2' b=\"\" ><c>1</c></p>\r\n<p/><p a='3'/></r>",
        "<r><q><p a=\"4\"><c>1</c>\r</p></q><s><p a='5'><c>x</c></p></s></r>",
        "<r><o><p a='6'><c>1</c></p></o><p a='7'><c>2</c></p></r>",
        // not plain: below its children, mixed, references, other characters
        "<r><p><c><g/></c></p><p>t<c/></p><p a='&amp;'/><p><c>&lt;</c></p><p><c>日本</c></p></r>",
        "<r><p a='1'><c>a\rb</c></p><p><!-- n --><c/></p><p><c><![CDATA[x]]></c></p><px a='1'/></r>",
    };
    // many across the scanner's reads, on its thread of their own
    std::string big = "<r>";
    for (int i = 0; big.size() < 5u << 20; ++i) {
        const std::string n = std::to_string(i);
        // Two of every three p take the indented CRLF form and the rest hold &amp;, so plain and
        // non-plain p alternate through the 5 MiB.
        big += i % 3 ? "\r\n <p a=\"" + n + "\">\n  <c>" + n + "</c>\n  <d>t</d>\n </p>"
                     : "<p a='" + n + "'><c>" + n + "&amp;</c></p>";
    }
    big += "</r>";
    good.push_back(big);
    test::TempDir dir;
    std::string path = dir.File("x.xml");
    for (const std::string& text : good) {
        for (bool take : {false, true}) {
            Plain fromText, fromFile;
            fromText.take = fromFile.take = take;
            ParseXmlText(text, fromText);
            test::WriteFileBytes(path, text);
            ParseXmlFile(path, fromFile);
            EXPECT_EQ(fromFile.events, fromText.events) << text.substr(0, 100);
        }
    }
    // With take on, a broken p must still fail on the file path. The cases are a repeated
    // attribute, wrong end tags both inside p and for p, an unterminated value, and a file that
    // ends inside p.
    for (const char* text : {"<r><p a='1' a='2'/></r>", "<r><p><c>x</d></p></r>", "<r><p><c>x</c></q></r>",
                                    "<r><p a='1\"/></r>", "<r><p a='1'><c>x</c>"}) {
        Plain fromFile;
        fromFile.take = true;
        test::WriteFileBytes(path, text);
        EXPECT_THROW(ParseXmlFile(path, fromFile), XmlParseError) << text;
    }
}

}  // namespace
}  // namespace tb
