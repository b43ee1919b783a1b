// The numbers of the row files: written as the logger's "%Nd" and "%W.2f" print them with a
// decimal comma, and read back with a comma or a point, whatever the process locale.
#pragma once

#include <string>
#include <string_view>

namespace zrows {

// value as "%0<width>d" (pad '0') or "%<width>d" (pad ' ') prints it.
void AppendInt(std::string& out, int value, int width, char pad);
// value as "%<width>.2f" prints it in the "C" locale, with mark for its decimal point; a negative
// zero keeps its minus, as printf's does.
void AppendFixed2(std::string& out, float value, int width, char mark = ',');

// A number as the program writes it, with a point or a comma: an optional minus, digits, and
// digits after the mark. Anything else that a general parser takes (nan, inf, 1e3, +1, ",5",
// "1,") is not from a row file.
bool IsPlainDecimal(std::string_view text);
// The value of a text IsPlainDecimal takes, correctly rounded.
double PlainDecimalValue(std::string_view text);

}  // namespace zrows
