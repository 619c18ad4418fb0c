// The program's half of the map-view exchange for the page tests: prints the
// scripts the program sends to the pages and takes back what the pages
// answered (one text a line on standard input), as the window would.
//   map_view_exchange fill N      the edit-on-map script for the test track of N points
//   map_view_exchange read-edit   the script that reads the track back
//   map_view_exchange confirm N   "編集確定" of the page's answer on the test track;
//                                 prints the points that moved
//   map_view_exchange read-course the script that reads a drawn course back
//   map_view_exchange import      "データを取り込む" of the page's answer; prints the new items
//   map_view_exchange texts DIR LOCALE
//                                 the English texts script for the pages in DIR
//                                 (catalogues in LOCALE), as the English program gives it
#include <cstdio>
#include <iostream>
#include <string>

#include "editor/map_views.h"
#include "model/conversions.h"
#include "recording_ui.h"

namespace {

using namespace tb;

// Answers with the texts it was given and keeps the scripts it was sent.
class ScriptedPage : public MapPageHost {
  public:
    std::optional<std::vector<std::string>> answer;
    std::string lastScript;

    void Open(const std::filesystem::path&) override {}
    bool Busy() override { return false; }
    int ReadyState() override { return 4; }
    void Sleep(int) override {}
    std::int64_t NowMs() override { return 0; }
    void Run(const std::string& script) override { lastScript = script; }
    std::optional<std::vector<std::string>> RunForTexts(const std::string& script) override {
        lastScript = script;
        return answer;
    }
};

// A grid of 100 columns about 50 m apart, every position with digits down to 1e-7.
TTrack TestTrack(int count) {
    TTrack track;
    const TDateTime start = ParseDateTimeText("2015/01/04", "09:00:00");
    for (int i = 0; i < count; ++i) {
        const double lat = 35.0 + (i / 100) * 0.0005 + (i % 7) * 1.3e-7;
        const double lon = 139.0 + (i % 100) * 0.0005 + (i % 11) * 1.7e-7;
        track.Points.emplace_back(lat, lon, 0.0, IncDays(start, i / static_cast<double>(kSecondsPerDay)));
    }
    return track;
}

std::vector<std::string> ReadLines() {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(std::cin, line))
        lines.push_back(line);
    return lines;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string Messages(const test::RecordingUserInterface& ui) {
    std::string out = "[";
    for (const auto& m : ui.messages)
        out += (out.size() > 1 ? "," : "") + Json(m.text);
    return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "texts" && argc == 4) {
        SetCatalogueFolder(argv[3]);
        std::cout << MapPageTextsScript(Language::English, argv[2]);
        return 0;
    }
    const int count = argc > 2 ? std::stoi(argv[2]) : 0;
    ScriptedPage page;
    test::RecordingUserInterface ui;
    TPreference preference;
    std::cout.precision(17);
    if (command == "fill") {
        TTrack track = TestTrack(count);
        EditTargets targets;
        targets.Track = &track;
        FillEditOnMap(page, EditMode::Track, targets, InitialBounds(EditMode::Track, targets));
        std::cout << page.lastScript;
    } else if (command == "read-edit" || command == "read-course") {
        // The script each command sends, caught from a page that gives no answer.
        TTrack track = TestTrack(1);
        EditTargets targets;
        targets.Track = &track;
        TourDocument document;
        if (command == "read-edit")
            ConfirmEditOnMap(true, EditMode::Track, page, targets, preference, ui);
        else
            ImportCourse(true, page, document, 46000.0, ui);
        std::cout << page.lastScript;
    } else if (command == "confirm") {
        const TTrack original = TestTrack(count);
        TTrack track = TestTrack(count);
        EditTargets targets;
        targets.Track = &track;
        page.answer = ReadLines();
        const ViewResult result = ConfirmEditOnMap(true, EditMode::Track, page, targets, preference, ui);
        std::cout << "{\"ok\":" << (result == ViewResult::Ok ? "true" : "false") << ",\"points\":" << track.Count()
                  << ",\"messages\":" << Messages(ui) << ",\"moved\":[";
        bool first = true;
        for (std::size_t i = 0; i < track.Count(); ++i) {
            if (std::abs(track[i].Latitude - original[i].Latitude) < 1e-9 &&
                std::abs(track[i].Longitude - original[i].Longitude) < 1e-9)
                continue;
            std::cout << (first ? "" : ",") << "{\"index\":" << i << ",\"lat\":" << track[i].Latitude
                      << ",\"lng\":" << track[i].Longitude << "}";
            first = false;
        }
        std::cout << "]}\n";
    } else if (command == "import") {
        TourDocument document;
        page.answer = ReadLines();
        const ViewResult result =
            ImportCourse(true, page, document, ParseDateTimeText("2026/12/13", "10:00:00"), ui);
        std::cout << "{\"ok\":" << (result == ViewResult::Ok ? "true" : "false") << ",\"messages\":" << Messages(ui)
                  << ",\"waypoints\":[";
        for (int i = 0; i < document.Waypoints.Count(); ++i)
            std::cout << (i ? "," : "") << "[" << Json(document.Waypoints[i].Name) << ","
                      << document.Waypoints[i].Latitude << "," << document.Waypoints[i].Longitude << "]";
        std::cout << "],\"tracks\":[";
        for (std::size_t t = 0; t < document.Tracks.Count(); ++t) {
            const TTrack& track = document.Tracks[t];
            std::cout << (t ? "," : "") << "[";
            for (std::size_t i = 0; i < track.Count(); ++i)
                std::cout << (i ? "," : "") << track[i].Latitude << "," << track[i].Longitude;
            std::cout << "]";
        }
        std::cout << "]}\n";
    } else {
        std::cerr << "usage: map_view_exchange fill N | read-edit | confirm N | read-course | import | texts DIR LOCALE\n";
        return 2;
    }
    return 0;
}
