// The program's own map pages speak the language of the windows: their texts
// reach every page of the profile before the page's scripts run.
#pragma once

#include <string>

class QString;
class QWebEngineProfile;

namespace tb::app {

// Puts (or replaces) a script of the given name that runs in every page and
// frame of the profile before the page's own scripts.
void SetProfileScript(QWebEngineProfile* profile, const QString& name, const QString& source);

// After the language is chosen; nothing for Japanese, the pages' own.
void InstallPageTexts(QWebEngineProfile* profile, const std::string& programFolder);

}  // namespace tb::app
