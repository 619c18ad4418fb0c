// The desktop's texts come from the same catalogue as the core's: TrQ gives a
// message id's text in the program's language as a QString.
#pragma once

#include <QString>

#include "platform/i18n.h"
#include "app/main/texts.h"

namespace tb::app {

inline QString TrQ(const char* msgid) { return QString::fromUtf8(tb::Tr(msgid)); }

}  // namespace tb::app
