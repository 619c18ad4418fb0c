#include "app/web/page_texts.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "editor/map_views.h"
#include "platform/i18n.h"

namespace tb::app {

void InstallPageTexts(QWebEngineProfile* profile, const std::string& programFolder) {
    const std::string source = MapPageTextsScript(CurrentLanguage(), programFolder);
    if (!profile || source.empty()) return;
    QWebEngineScriptCollection* scripts = profile->scripts();
    for (const QWebEngineScript& old : scripts->find(QStringLiteral("trailbook-texts"))) scripts->remove(old);
    QWebEngineScript script;
    script.setName(QStringLiteral("trailbook-texts"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setSourceCode(QString::fromStdString(source));
    scripts->insert(script);
}

}  // namespace tb::app
