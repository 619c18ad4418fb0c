// Pieces shared by the PCX5, CSV, KML and KMZ writers and their export commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "platform/i18n.h"

namespace tb {

class TTrack;
class UserInterface;

inline constexpr const char* kNoDataMessage = TrNoop("出力すべきデータがありません。");
// The main window's status-bar text panel.
inline constexpr int kStatusPanel = 1;
inline constexpr const char* kDoneStatus = TrNoop("処理は終了しました。");

// Writes the bytes over fileName atomically. On failure shows the error box
// ファイル"name"に書き込めません。 and returns false.
bool SaveExportFile(const std::string& fileName, std::string_view bytes, UserInterface& ui);

// The error text for a file that could not be saved: the format's "held by
// another program" text where the system says the file is busy, otherwise
// the system's own reason, as the tour document's save gives it.
std::string SaveFailureText(const char* busyMessage, const std::string& reason);

// The folder of a path, without trailing separator.
std::string ExportFolderOf(const std::string& path);

// Number with "." as separator, optional sign and exponent, blanks around it.
bool ParseExportNumber(std::string_view text, double& value);
bool ParseExportInteger(std::string_view text, int& value);

std::string_view TrimBlanks(std::string_view text);

// The track as it is written: the ReduceTrack copy when reduce is asked for and
// the track's switch is on (kept alive in holder), else the track itself.
const TTrack& TrackToWrite(TTrack& track, bool reduce, std::unique_ptr<TTrack>& holder);
// Per point: false where the privacy radius of the track hides it.
std::vector<bool> VisiblePoints(const TTrack& track);

// The common export command: empty check, save dialog, status texts, busy
// cursor, writer call and the remembered folder. write gets the chosen name.
struct ExportDialogText {
    const char* filter;
    const char* defaultExt;
    const char* progressText;  // nullptr: the writer shows its own status texts
};
void RunTextExport(bool empty, const ExportDialogText& text, std::string& exportDir, UserInterface& ui,
                   bool statusPanel, const std::function<void(const std::string&)>& write);

}  // namespace tb
