// A window program on Windows has no console of its own; started from one, it writes its
// help and its errors there.
#pragma once

void UseParentConsole();
