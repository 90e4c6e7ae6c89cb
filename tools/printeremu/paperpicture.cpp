/*
 * Turns printed lines into rows of dots in two stages. Adding a line only fixes where its
 * characters stand and how many rows it takes; Rows later draws the stored lines, one at a time,
 * into a reused buffer. Markers of unknown bytes wait in pending_ until the next line is appended,
 * so finishPiece() has to run before the rows are read, or the trailing markers do not show.
 * height_ equals the number of rows that Rows gives out: the top margin plus the rows of the
 * stored lines.
 */
#include "tools/printeremu/paperpicture.h"

#include <algorithm>
#include <utility>

namespace printeremu {
namespace {

constexpr std::uint8_t kPaper = static_cast<std::uint8_t>(Dot::paper);
constexpr std::uint8_t kInk = static_cast<std::uint8_t>(Dot::ink);
constexpr std::uint8_t kMarker = static_cast<std::uint8_t>(Dot::marker);

// A marker's label: its bytes after a question mark, in the small font.
constexpr const char* kLabelLead = "?";
constexpr int kLabelGapDots = 6;
constexpr int kCaretDots = 2;

std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

}  // namespace

// On narrow paper 34 large characters take 408 dots and 44 small ones 396, so the wider of the two
// sets the width.
int printedWidthDots(int paperWidthMm) {
    return std::max(charsPerLine(paperWidthMm, false, false) * kLargePitchDots,
                    charsPerLine(paperWidthMm, true, false) * kSmallPitchDots);
}

// 80 mm paper is 640 dots wide around 576 printed ones, which leaves a margin of 32 on each side.
// Very narrow paper, say 40 mm or 320 dots, is widened to the 408 its lines need.
int pictureWidthDots(int paperWidthMm) {
    return std::max(printedWidthDots(paperWidthMm),
                    std::min(paperWidthMm, kMaxDrawnPaperMm) * kDotsPerMm);
}

PaperPicture::PaperPicture(std::shared_ptr<const PaperFonts> fonts, int paperWidthMm)
    : fonts_(std::move(fonts)),
      paperWidthMm_(paperWidthMm),
      width_(pictureWidthDots(paperWidthMm)),
      printedWidth_(printedWidthDots(paperWidthMm)),
      leftMargin_((width_ - printedWidth_) / 2) {}

int PaperPicture::pitchOf(const CharStyle& style) const {
    return (style.smallFont ? kSmallPitchDots : kLargePitchDots) * (style.doubleWidth ? 2 : 1);
}

int PaperPicture::cellRowsOf(const CharStyle& style) const {
    return fonts_->of(style.smallFont).heightDots() * (style.doubleHeight ? 2 : 1);
}

int PaperPicture::markerBandRows() const {
    return fonts_->small->heightDots() + 2;
}

void PaperPicture::addLine(const PrintedLine& printed) {
    Line line;
    line.cells = printed.cells;
    int used = 0;
    line.glyphRows = printed.cells.empty() ? cellRowsOf(printed.feedStyle) : 0;
    for (const LineCell& cell : printed.cells) {
        used += pitchOf(cell.style);
        line.glyphRows = std::max(line.glyphRows, cellRowsOf(cell.style));
    }
    // Ten large characters on wide paper use 120 of 576 dots, so 456 are free and centring moves
    // the line by 228. An overfull line has none free and starts at the left margin.
    const int free = std::max(0, printedWidth_ - used);
    int x = leftMargin_;
    if (printed.alignment == Alignment::centre) {
        x += free / 2;
    } else if (printed.alignment == Alignment::right) {
        x += free;
    }
    line.cellX.reserve(printed.cells.size() + 1);
    for (const LineCell& cell : printed.cells) {
        line.cellX.push_back(x);
        x += pitchOf(cell.style);
    }
    line.cellX.push_back(x);
    // A 24-row line with a spacing of 30 moves the paper 30 rows; with a spacing of 0 it still
    // moves 24, so the next line does not overlap it.
    line.feedRows = std::max(line.glyphRows, printed.lineSpacingDots);
    append(std::move(line));
}

void PaperPicture::markUnknown(std::size_t cellIndex, std::string_view hexBytes) {
    pending_.push_back(Pending{cellIndex, kLabelLead + std::string(hexBytes)});
    ++markerCount_;
}

void PaperPicture::finishPiece() {
    if (pending_.empty()) {
        return;
    }
    // This line has no characters, only the one position that placeMarkers() needs for its labels.
    Line line;
    line.cellX.push_back(leftMargin_);
    append(std::move(line));
}

void PaperPicture::clear() {
    lines_.clear();
    pending_.clear();
    markerCount_ = 0;
    height_ = kTopMarginDots;
    truncated_ = false;
}

void PaperPicture::append(Line line) {
    // Markers come first because their label rows count towards the height limit. This also
    // empties pending_ when the line itself is then dropped.
    placeMarkers(line);
    // Once one line is refused, later ones are too, even short ones, so the picture is an unbroken
    // start of the piece.
    if (truncated_ || height_ + line.rows() > kMaxPictureRows) {
        truncated_ = true;
        return;
    }
    height_ += line.rows();
    lines_.push_back(std::move(line));
}

void PaperPicture::placeMarkers(Line& line) {
    const int labelPitch = kSmallPitchDots;
    // The right end of the labels in each band so far.
    std::vector<int> bandEnds;
    for (Pending& pending : pending_) {
        // A reset may have dropped the characters a marker stood before.
        const std::size_t index = std::min(pending.cellIndex, line.cells.size());
        // cellX has one entry more than cells, so a marker after the last character gets that
        // character's right edge.
        const int caretX = line.cellX[index];
        const int labelWidth = static_cast<int>(pending.label.size()) * labelPitch;
        const int labelX = std::max(0, std::min(caretX, width_ - labelWidth));
        std::size_t band = 0;
        // A label goes into the first band with room. A six-character label at 32 ends at 86, so
        // one wanting to start at 68 falls short of 92 and drops to the next band.
        while (band < bandEnds.size() && labelX < bandEnds[band] + kLabelGapDots) {
            ++band;
        }
        if (band == bandEnds.size()) {
            bandEnds.push_back(0);
        }
        bandEnds[band] = labelX + labelWidth;
        line.markers.push_back(
            Marker{caretX, labelX, static_cast<int>(band), std::move(pending.label)});
    }
    pending_.clear();
    line.markerRows = static_cast<int>(bandEnds.size()) * markerBandRows();
}

void PaperPicture::drawLine(const Line& line, std::vector<std::uint8_t>& band) const {
    band.assign(at(0, line.drawnRows(), width_), kPaper);
    for (std::size_t i = 0; i < line.cells.size(); ++i) {
        const LineCell& cell = line.cells[i];
        // Characters of different heights share their bottom edge.
        drawCell(cell, line.cellX[i], line.glyphRows - cellRowsOf(cell.style), band.data());
    }
    for (const Marker& marker : line.markers) {
        if (!line.cells.empty()) {
            // The caret straddles the cell's left edge: for 44 it covers columns 43 and 44. It is
            // drawn after the characters so that they cannot hide it.
            const int left = std::max(0, marker.caretX - kCaretDots / 2);
            const int right = std::min(width_, left + kCaretDots);
            for (int y = 0; y < line.glyphRows; ++y) {
                for (int x = left; x < right; ++x) {
                    band[at(x, y, width_)] = kMarker;
                }
            }
        }
        drawLabel(marker.label, marker.labelX, line.glyphRows + marker.band * markerBandRows() + 1,
                  band.data());
    }
}

void PaperPicture::drawCell(const LineCell& cell, int x, int top, std::uint8_t* band) const {
    const CharStyle& style = cell.style;
    const PsfFont& font = fonts_->of(style.smallFont);
    const int scaleX = style.doubleWidth ? 2 : 1;
    const int scaleY = style.doubleHeight ? 2 : 1;
    const int cellRight = std::min(width_, x + pitchOf(style));
    const int cellRows = cellRowsOf(style);
    std::uint8_t ink = kInk;
    if (style.inverted) {
        // White on black: the whole cell is black, so inverted text reads as
        // one bar.
        for (int y = top; y < top + cellRows; ++y) {
            std::fill(band + at(x, y, width_), band + at(cellRight, y, width_), kInk);
        }
        ink = kPaper;
    }
    // A space has no dots to draw, but an inverted one has to get this far to have its cell
    // blackened.
    if (cell.character == U' ') {
        return;
    }
    const int pitch = style.smallFont ? kSmallPitchDots : kLargePitchDots;
    const int glyphLeft = x + (pitch - font.widthDots()) / 2 * scaleX;
    // Bold strikes every dot twice, the second time one dot to the right, as
    // a thermal printer emboldens.
    const int runDots = scaleX + (style.bold ? 1 : 0);
    const GlyphView glyph = font.glyph(cell.character);
    for (int gy = 0; gy < font.heightDots(); ++gy) {
        for (int gx = 0; gx < font.widthDots(); ++gx) {
            if (!glyph.dot(gx, gy)) {
                continue;
            }
            const int left = glyphLeft + gx * scaleX;
            // Cutting the run at the cell's edge keeps bold from spilling into the next character.
            const int right = std::min(cellRight, left + runDots);
            for (int dy = 0; dy < scaleY; ++dy) {
                const int y = top + gy * scaleY + dy;
                for (int dotX = left; dotX < right; ++dotX) {
                    band[at(dotX, y, width_)] = ink;
                }
            }
        }
    }
}

void PaperPicture::drawLabel(const std::string& label, int x, int top, std::uint8_t* band) const {
    const PsfFont& font = *fonts_->small;
    for (char character : label) {
        const GlyphView glyph = font.glyph(static_cast<unsigned char>(character));
        for (int gy = 0; gy < font.heightDots(); ++gy) {
            for (int gx = 0; gx < font.widthDots() && x + gx < width_; ++gx) {
                if (glyph.dot(gx, gy)) {
                    band[at(x + gx, top + gy, width_)] = kMarker;
                }
            }
        }
        x += kSmallPitchDots;
    }
}

PaperPicture::Rows::Rows(const PaperPicture& picture)
    : picture_(picture), blank_(static_cast<std::size_t>(picture.width_), kPaper) {}

const std::uint8_t* PaperPicture::Rows::next() {
    if (topMarginLeft_ > 0) {
        --topMarginLeft_;
        return blank_.data();
    }
    while (line_ < picture_.lines_.size()) {
        const Line& line = picture_.lines_[line_];
        if (row_ == 0) {
            picture_.drawLine(line, band_);
        }
        if (row_ < line.rows()) {
            const int row = row_++;
            // Glyph rows and label bands come from the buffer; the rest of the feed is blank. With
            // 24 glyph rows, a spacing of 30 and one 18-row band, rows 0 to 41 are drawn and 42 to
            // 47 are blank.
            if (row < line.drawnRows()) {
                return band_.data() + at(0, row, picture_.width_);
            }
            return blank_.data();
        }
        ++line_;
        row_ = 0;
    }
    return nullptr;
}

}  // namespace printeremu
