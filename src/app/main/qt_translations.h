// Qt's own texts (standard buttons, file dialogs, scroll bar menus) in the
// program's language.
#pragma once

class QCoreApplication;

namespace tb::app {

// Loads Qt's Japanese catalogue from Qt's translations folder into the
// application; false when it is not installed (Qt then speaks English).
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace tb::app
