/*
 * Helpers shared by the export writers and their commands: an atomic save that reports its own
 * failure, the text for a failed save, the folder of a chosen path, strict number parsing, the
 * choice between a reduced copy and the track itself, and per-point visibility. RunTextExport is
 * the common command flow, into which each format passes its writer as a callback.
 */
#include "formats/export_support.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "model/track.h"
#include "model/track_filters.h"
#include "platform/atomic_file.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

bool SaveExportFile(const std::string& fileName, std::string_view bytes, UserInterface& ui) {
    if (WriteFileAtomically(fileName, bytes)) return true;
    ui.ShowErrorBox(Format(Tr("ファイル\"{1}\"に書き込めません。"), {fileName}));
    return false;
}

std::string SaveFailureText(const char* busyMessage, const std::string& reason) {
    // The reason is matched as text against the system's wording for the two busy errors, so it
    // maps to the busy message only when it is exactly that text.
    if (reason == std::strerror(EBUSY) || reason == std::strerror(ETXTBSY)) return Tr(busyMessage);
    return Tr("ファイルを保存できませんでした。\n") + reason;
}

std::string ExportFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    // Strips trailing slashes but stops at one character, so a root "/" survives.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string_view TrimBlanks(std::string_view text) {
    const char* blanks = " \t\r\n";
    std::size_t b = text.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    std::size_t e = text.find_last_not_of(blanks);
    return text.substr(b, e - b + 1);
}

bool ParseExportNumber(std::string_view text, double& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // One leading '+' is allowed and a second is refused: "++5" fails here, and from_chars itself
    // takes no '+' sign.
    if (text.empty() || text.front() == '+') return false;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole trimmed text must be consumed: "12abc" fails, so no partial number is accepted.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    // from_chars takes "nan", "inf" and "Infinity": no number any writer could write back.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ParseExportInteger(std::string_view text, int& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

const TTrack& TrackToWrite(TTrack& track, bool reduce, std::unique_ptr<TTrack>& holder) {
    // The previous copy is dropped first, so a reference returned earlier with the same holder
    // must not be used after this call.
    holder.reset();
    if (!reduce || !track.DoReduce) return track;
    holder = ReduceTrack(track);
    // ReduceTrack may give nothing, and then the original track is written.
    return holder ? *holder : track;
}

std::vector<bool> VisiblePoints(const TTrack& track) {
    std::vector<bool> visible(track.Count(), true);
    // Without either hide switch no point can be hidden, so the rule is not evaluated at all.
    if (!track.HideInitial && !track.HideFinal) return visible;
    for (std::size_t i = 0; i < track.Count(); ++i)
        visible[i] = HiddenRadiusRule(track, track[i]);
    return visible;
}

void RunTextExport(bool empty, const ExportDialogText& text, std::string& exportDir, UserInterface& ui,
                   bool statusPanel, const std::function<void(const std::string&)>& write) {
    if (empty) {
        ui.ShowInfoBox(Tr(kNoDataMessage));
        return;
    }
    FileDialogRequest request;
    request.filter = Tr(text.filter);
    request.defaultExt = text.defaultExt;
    request.initialDir = exportDir;
    std::optional<std::string> chosen = ui.AskSaveFile(request);
    if (!chosen) return;
    // A writer without a progress text sets its own status, so neither status text is touched
    // then.
    const bool status = statusPanel && text.progressText != nullptr;
    if (status) ui.SetStatusText(kStatusPanel, Tr(text.progressText));
    {
        // The busy cursor lasts only while the writer runs and is released by scope before the
        // done text.
        BusyCursor busy(ui);
        write(*chosen);
    }
    if (status) ui.SetStatusText(kStatusPanel, Tr(kDoneStatus));
    // The folder is remembered whenever a name was chosen, whatever the writer did.
    exportDir = ExportFolderOf(*chosen);
}

}  // namespace tb
