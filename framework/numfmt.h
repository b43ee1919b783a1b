// Number text that ignores the locale belongs to the plain layer below; the window's files
// keep reaching it by this name.
#pragma once

#include "base/numfmt.h"
