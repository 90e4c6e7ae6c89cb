#pragma once

#include <string_view>

// Whether a text may go to the printer as text: no control byte but tab and
// line feed (the layout of two-part lines and of printed text), and no DEL.
// Any other control byte is a printer command (ESC @ resets the printer, and
// the rest of the paper would print in another code page); those go through
// the raw print command only.
bool isPrintableText(std::string_view text);
