// The open and save commands of the tour document file.
#pragma once

#include <string>

namespace tb {

class TourDocument;
class UserInterface;
struct AppSettings;

// "開く...(&O)": asks for a ".tbk" file in DataDir and reads it in place of the
// tour, with status texts and the progress bar. True when a file was read.
bool OpenTourDocument(TourDocument& document, AppSettings& settings, UserInterface& ui);
// The same for a given path (start-up argument, dropped file): no dialog and
// no status texts.
bool OpenTourDocumentFile(TourDocument& document, AppSettings& settings, UserInterface& ui,
                          const std::string& path);

// "上書き保存": writes to the tour's FileName, or behaves as save as when it has none.
bool SaveTourDocument(TourDocument& document, AppSettings& settings, UserInterface& ui);
// "名前を付けて保存...(&S)": refused for an empty tour; asks for the file, writes
// it and makes it the tour's file.
bool SaveTourDocumentAs(TourDocument& document, AppSettings& settings, UserInterface& ui);

}  // namespace tb
