/*
 * Installs named scripts on a WebEngine profile that run at document creation in the main world of
 * every frame; InstallPageTexts uses it for the language's texts.
 */
#include "app/web/page_texts.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "editor/map_views.h"
#include "platform/i18n.h"

namespace tb::app {

void SetProfileScript(QWebEngineProfile* profile, const QString& name, const QString& source) {
    if (!profile) return;
    QWebEngineScriptCollection* scripts = profile->scripts();
    // Removing every script of the same name first makes a repeat call replace it instead of
    // adding a copy.
    for (const QWebEngineScript& old : scripts->find(name)) scripts->remove(old);
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(source);
    scripts->insert(script);
}

void InstallPageTexts(QWebEngineProfile* profile, const std::string& programFolder) {
    const std::string source = MapPageTextsScript(CurrentLanguage(), programFolder);
    // An empty source leaves any earlier texts script in place.
    if (!source.empty()) SetProfileScript(profile, QStringLiteral("trailbook-texts"), QString::fromStdString(source));
}

}  // namespace tb::app
