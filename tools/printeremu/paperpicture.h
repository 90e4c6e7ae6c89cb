#pragma once

#include "tools/printeremu/linelayout.h"
#include "tools/printeremu/paperfonts.h"
#include "tools/printeremu/papersink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace printeremu {

// A thermal print head's resolution.
constexpr int kDotsPerMm = 8;
// Paper wider than the widest receipt rolls is drawn this wide; the lines
// are never wider than wide paper's 72 mm anyway.
constexpr int kMaxDrawnPaperMm = 112;
// Blank paper above the first line, so the picture does not start at the ink.
constexpr int kTopMarginDots = 16;
// A piece longer than 20 m of paper is drawn up to there only; its text
// keeps everything.
constexpr int kMaxPictureRows = 20 * 1000 * kDotsPerMm;

// What a dot of the picture shows. Markers are not ink: they point out
// bytes that the printer did not understand.
enum class Dot : std::uint8_t { paper = 0, ink = 1, marker = 2 };

// Width of the printed lines in dots: wide paper 576 (72 mm), narrow paper
// 408, so that the print builder's 48 or 64, and 34 or 44, characters fit.
int printedWidthDots(int paperWidthMm);
// Width of the picture: the paper, at least as wide as its printed lines.
int pictureWidthDots(int paperWidthMm);

// The paper printed since the last cut, as dots at 8 per mm: characters
// drawn from the console fonts in their styles, placed by the alignment,
// the paper fed by the line spacing, and the markers of unknown bytes in
// red with their bytes written under the line.
class PaperPicture {
  public:
    PaperPicture(std::shared_ptr<const PaperFonts> fonts, int paperWidthMm);

    void addLine(const PrintedLine& line);
    void markUnknown(std::size_t cellIndex, std::string_view hexBytes);
    // Markers not yet followed by a line are drawn at the end of the piece.
    void finishPiece();
    void clear();

    // Nothing printed and nothing marked.
    bool empty() const { return lines_.empty() && pending_.empty(); }
    std::size_t markerCount() const { return markerCount_; }
    // Lines left out because the piece grew longer than kMaxPictureRows.
    bool truncated() const { return truncated_; }
    int widthDots() const { return width_; }
    int paperWidthMm() const { return paperWidthMm_; }
    int heightDots() const { return height_; }

    // The picture's rows from top to bottom, one dot per byte (a Dot),
    // drawn one line at a time so that a long receipt is never held whole.
    class Rows {
      public:
        explicit Rows(const PaperPicture& picture);
        // The next row, or null after the last; valid until the next call.
        const std::uint8_t* next();

      private:
        const PaperPicture& picture_;
        std::size_t line_ = 0;
        int row_ = 0;
        int topMarginLeft_ = kTopMarginDots;
        std::vector<std::uint8_t> band_;
        std::vector<std::uint8_t> blank_;
    };

  private:
    struct Marker {
        int caretX;
        int labelX;
        int band;
        std::string label;
    };
    struct Line {
        std::vector<LineCell> cells;
        // Left edge of every cell, and the end of the last one.
        std::vector<int> cellX;
        // Rows of the characters themselves, and how far the paper moves
        // for the line (at least those rows).
        int glyphRows = 0;
        int feedRows = 0;
        std::vector<Marker> markers;
        // Rows of the marker labels, drawn under the characters.
        int markerRows = 0;

        int drawnRows() const { return glyphRows + markerRows; }
        int rows() const { return feedRows + markerRows; }
    };
    struct Pending {
        std::size_t cellIndex;
        std::string label;
    };

    void append(Line line);
    void placeMarkers(Line& line);
    int pitchOf(const CharStyle& style) const;
    int cellRowsOf(const CharStyle& style) const;
    int markerBandRows() const;
    // Draws a line's glyph rows and marker bands into band (width_ dots a row).
    void drawLine(const Line& line, std::vector<std::uint8_t>& band) const;
    void drawCell(const LineCell& cell, int x, int top, std::uint8_t* band) const;
    void drawLabel(const std::string& label, int x, int top, std::uint8_t* band) const;

    std::shared_ptr<const PaperFonts> fonts_;
    int paperWidthMm_;
    int width_;
    int printedWidth_;
    int leftMargin_;
    std::vector<Line> lines_;
    std::vector<Pending> pending_;
    std::size_t markerCount_ = 0;
    int height_ = kTopMarginDots;
    bool truncated_ = false;
};

}  // namespace printeremu
