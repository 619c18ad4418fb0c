// The program's own map pages speak the language of the windows: their texts
// reach every page of the profile before the page's scripts run.
#pragma once

#include <string>

class QWebEngineProfile;

namespace tb::app {

// After the language is chosen; nothing for Japanese, the pages' own.
void InstallPageTexts(QWebEngineProfile* profile, const std::string& programFolder);

}  // namespace tb::app
