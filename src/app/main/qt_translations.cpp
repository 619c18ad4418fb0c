#include "app/main/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>

#include "platform/i18n.h"

namespace tb::app {
namespace {

// Qt 6 asks for the file dialog's type column ("Folder", "%1 File", "Drive")
// under a context its Japanese catalogue does not have yet; the catalogue holds
// the same words under the file dialog's own context.
class IconProviderTexts : public QTranslator {
  public:
    IconProviderTexts(const QTranslator& catalogue, QObject* parent) : QTranslator(parent), catalogue_(catalogue) {}
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        if (!context || std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
        return catalogue_.translate("QFileDialog", source, disambiguation, n);
    }
    bool isEmpty() const override { return false; }

  private:
    const QTranslator& catalogue_;
};

}  // namespace

bool InstallQtTranslations(QCoreApplication& app) {
    // Qt's own texts are English already.
    if (tb::CurrentLanguage() == tb::Language::English) return true;
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    QCoreApplication::installTranslator(new IconProviderTexts(*translator, &app));
    return true;
}

}  // namespace tb::app
