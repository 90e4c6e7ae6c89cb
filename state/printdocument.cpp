#include "state/printdocument.h"

namespace {

constexpr char kTab = '\t';
constexpr char kSpace = ' ';
constexpr char kLineFeed = '\n';

// Breaks a piece that holds no tab. A line whose first space lies at or
// beyond the margin has no space to break at, so it is cut at the margin
// and every byte is kept.
void wrapTabFree(std::string& out, std::string_view rest, PrintStyle style) {
    const std::size_t width = static_cast<std::size_t>(charsPerLine(style));
    while (rest.size() > width) {
        const std::size_t firstSpace = rest.find(kSpace);
        if (firstSpace == std::string_view::npos || firstSpace >= width) {
            out.append(rest.substr(0, width));
            out.push_back(kLineFeed);
            rest.remove_prefix(width);
            continue;
        }
        const std::size_t breakAt = rest.substr(0, width).rfind(kSpace);
        out.append(formatLine(rest.substr(0, breakAt), style));
        out.push_back(kLineFeed);
        rest.remove_prefix(breakAt + 1);
    }
    out.append(formatLine(rest, style));
}

}  // namespace

PrintDocument PrintDocument::make(PrintStyle style) {
    return PrintDocument(Kind::Text, style);
}

PrintDocument PrintDocument::make(std::string_view text, PrintStyle style) {
    PrintDocument document(Kind::Text, style);
    document.lines_.emplace_back(text);
    return document;
}

PrintDocument PrintDocument::makeOfKind(Kind kind, PrintStyle style) {
    return PrintDocument(kind, style);
}

void PrintDocument::addLine(std::string_view text) {
    if (kind_ != Kind::Text) {
        return;
    }
    for (;;) {
        const std::size_t end = text.find(kLineFeed);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text);
            return;
        }
        lines_.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
}

Bytes PrintDocument::render(bool cut) const {
    if (kind_ != Kind::Text) {
        return {};
    }
    Bytes out = stylePrefix(style_);
    for (const std::string& line : lines_) {
        const std::string laidOut = wrapLine(line, style_);
        out.insert(out.end(), laidOut.begin(), laidOut.end());
        out.push_back(static_cast<std::uint8_t>(kLineFeed));
    }
    if (cut) {
        out.insert(out.end(), kFeedAndCut.begin(), kFeedAndCut.end());
    }
    return out;
}

std::string wrapLine(std::string_view line, PrintStyle style) {
    const std::size_t width = static_cast<std::size_t>(charsPerLine(style));
    if (!style.isNarrowPaper() || line.size() <= width) {
        return formatLine(line, style);
    }
    // Each tab of a line too long ends a piece of its own; pieces are then
    // broken by length.
    std::string out;
    for (;;) {
        const std::size_t tab = line.find(kTab);
        if (tab == std::string_view::npos || line.size() <= width) {
            if (line.size() <= width) {
                out.append(formatLine(line, style));
            } else {
                wrapTabFree(out, line, style);
            }
            return out;
        }
        wrapTabFree(out, line.substr(0, tab), style);
        out.push_back(kLineFeed);
        line.remove_prefix(tab + 1);
    }
}

std::string formatLine(std::string_view line, PrintStyle style) {
    const std::size_t width = static_cast<std::size_t>(charsPerLine(style));
    const std::size_t length = line.size();
    if (length >= width) {
        return std::string(line);
    }
    const std::size_t tab = line.find(kTab);
    if (tab != std::string_view::npos) {
        std::string out(line.substr(0, tab));
        out.append(width - length + 1, kSpace);
        for (const char c : line.substr(tab + 1)) {
            out.push_back(c == kTab ? kSpace : c);
        }
        return out;
    }
    if (!style.isNarrowPaper()) {
        return std::string(line);
    }
    if (style.hasFlag(PrintStyle::kCentered)) {
        return std::string((width - length) / 2, kSpace).append(line);
    }
    if (style.hasFlag(PrintStyle::kRightAligned)) {
        return std::string(width - length, kSpace).append(line);
    }
    return std::string(line);
}
