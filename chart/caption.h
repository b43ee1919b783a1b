// The chart's texts on Qt's widgets.
#pragma once

#include <QString>

#include "base/bilingual.h"

namespace zch {

// The text of language as Qt holds it; empty for a language that has none.
inline QString Caption(const Bilingual& text, int language) { return QString::fromUtf8(text.In(language)); }

}  // namespace zch
