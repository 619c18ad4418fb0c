// GPX and ".tour" files: the reader, then what it read written as GPX and
// read back: our own output must always read again. Track points taken whole
// from the file's bytes must give what the general parser gives.
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "formats/gpx.h"
#include "formats/xml_stream.h"
#include "fuzz_input.h"
#include "gpx_round_trip.h"
#include "model/tour_document.h"

using namespace tb;

namespace {

// Every element, with trkpt elements taken whole where the scanner offers them
// (at even depths; at odd ones they come as the usual events).
struct Recorder : XmlStreamHandler {
    explicit Recorder(bool plain) : plain(plain) {}
    bool plain;
    std::vector<std::string> events;
    const char* PlainElementName() const override { return plain ? "trkpt" : nullptr; }
    XmlAction OnStart(int depth, const char* name, const char** attributes) override {
        std::string s = "<" + std::to_string(depth) + name;
        for (const char** a = attributes; *a; a += 2)
            s += std::string(" ") + a[0] + "=" + a[1];
        events.push_back(s);
        const std::string n = name;
        return n == "trkpt" || n == "rte" ? XmlAction::Collect : XmlAction::Descend;
    }
    void OnCollected(int, XmlNode node) override {
        if (node.name() == "rte") return Dump(node);  // trkpt elements in it come as events
        for (XmlNode c : node.children())
            Dump(c);
    }
    void Dump(XmlNode node) {
        events.push_back(node.name() + "{" + node.text() + "}");
        for (XmlNode c : node.children())
            Dump(c);
        events.push_back("}");
    }
    bool OnPlainElement(int depth, const XmlPlainElement& e) override {
        if (depth % 2) return false;  // reported as events instead
        std::string s = "<" + std::to_string(depth) + std::string(e.Name());
        e.ForEachAttribute([&](std::string_view n, std::string_view v) {
            s += " " + std::string(n) + "=" + std::string(v);
        });
        events.push_back(s);
        e.ForEachChild([&](std::string_view n, std::string_view t) {
            events.push_back(std::string(n) + "{" + std::string(t) + "}");
            events.push_back("}");
        });
        return true;
    }
    void OnEnd(int depth, const char* name) override { events.push_back(std::to_string(depth) + name + ">"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    const std::string input = fuzz::WriteInput(data, size, ".gpx");
    // The file scanner with and without plain elements, and the general
    // parser, which takes no document the scanner refuses (the scanner is a
    // little more lenient with characters in names).
    Recorder general(false), scanned(false), plain(true);
    auto read = [](auto&& parse, Recorder& recorder) {
        try {
            parse(recorder);
            return true;
        } catch (const XmlParseError&) {
            return false;
        }
    };
    const bool generalRead = read(
        [&](Recorder& r) { ParseXmlText(std::string_view(reinterpret_cast<const char*>(data), size), r); },
        general);
    const bool scannedRead = read([&](Recorder& r) { ParseXmlFile(input, r); }, scanned);
    const bool plainRead = read([&](Recorder& r) { ParseXmlFile(input, r); }, plain);
    if (plainRead != scannedRead || (plainRead && plain.events != scanned.events)) std::abort();
    if (generalRead && (!scannedRead || general.events != scanned.events)) std::abort();

    TourDocument document;
    try {
        ReadGpxFile(document, input, {});
    } catch (const std::exception&) {
        // Refused or partly read: whatever was read must still write and read back.
    }
    fuzz::CheckGpxRoundTrip(document, false);
    return 0;
}
