// A small embedded bitmap font for the text of pictures halvorn-host draws (contact sheets, the
// demo's frame counter): 5x7 glyphs in a 6x8 cell, scaled by whole pixels.
//
// Covered: digits, A-Z, a-z, space and the marks
// . , : ; - + _ / \ ( ) [ ] # % = < > ? ! ' " *. Any other character draws as a hollow box.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvorn::cli {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kCellWidth = 6;   // a glyph and one column of spacing
constexpr int kCellHeight = 8;  // a glyph and one row of spacing

// The 7 rows of a glyph, top first; bit 4 of each is the leftmost pixel.
struct Glyph {
    std::uint8_t rows[kGlyphHeight];
};
const Glyph& glyphFor(char c);

// Width in pixels of text at scale (kCellWidth * scale per character).
constexpr int textWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * kCellWidth * scale; }

// A BGRA picture, top row first, that text and rectangles are drawn into.
struct PixelTarget {
    std::uint8_t* topRow;       // the first byte of the top row
    std::ptrdiff_t stride;      // bytes from one row to the row below (may be negative)
    int width, height;
};

struct Colour {
    std::uint8_t b, g, r;
};

// Both clip to the target.
void fillRect(const PixelTarget& target, int x, int y, int w, int h, Colour colour);
void drawText(const PixelTarget& target, int x, int y, std::string_view text, int scale, Colour colour);

}  // namespace halvorn::cli
