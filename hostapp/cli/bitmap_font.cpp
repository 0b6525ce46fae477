// The glyph table: each glyph drawn as seven rows of five columns, '#' a lit pixel.
#include "hostapp/cli/bitmap_font.h"

#include <algorithm>
#include <array>

namespace halvorn::cli {
namespace {

// One character and its drawing. toGlyph reads all five columns of all seven rows, so a new entry
// needs every row, at full width.
struct GlyphArt {
    char c;
    const char* rows[kGlyphHeight];
};

// clang-format off
constexpr GlyphArt kArt[] = {
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {';', {"     ", " ##  ", " ##  ", "     ", " ##  ", "  #  ", " #   "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'\\', {"     ", "#    ", " #   ", "  #  ", "   # ", "    #", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'[', {" ### ", " #   ", " #   ", " #   ", " #   ", " #   ", " ### "}},
    {']', {" ### ", "   # ", "   # ", "   # ", "   # ", "   # ", " ### "}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"}},
    {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'"', {" # # ", " # # ", "     ", "     ", "     ", "     ", "     "}},
    {'*', {"     ", "  #  ", "# # #", " ### ", "# # #", "  #  ", "     "}},
};
// clang-format on

constexpr GlyphArt kUnknown = {'?', {"#####", "#   #", "#   #", "#   #", "#   #", "#   #", "#####"}};

// Packs the drawing into bits, column x going to bit 4 - x. The row " ### " becomes 0x0e and "#
// #" becomes 0x11; anything other than '#' leaves its bit clear.
constexpr Glyph toGlyph(const GlyphArt& art)
{
    Glyph glyph{};
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x)
            if (art.rows[y][x] == '#') glyph.rows[y] = static_cast<std::uint8_t>(glyph.rows[y] | (0x10 >> x));
    return glyph;
}

// Indexed by character code; built once from the art above.
struct GlyphTable {
    // One entry for each 7-bit character code; glyphFor sends larger codes elsewhere.
    std::array<Glyph, 128> glyphs{};
    constexpr GlyphTable()
    {
        // The hollow box goes into each entry first and the art then overwrites the characters it
        // covers. The order matters: reversed, the boxes would wipe out the art. Codes without
        // art, such as control characters, keep the box.
        for (Glyph& g : glyphs) g = toGlyph(kUnknown);
        for (const GlyphArt& art : kArt) glyphs[static_cast<unsigned char>(art.c)] = toGlyph(art);
    }
};
// Being constexpr, the table is built by the compiler, so it is ready before any other
// initialisation runs and the references glyphFor returns stay valid for the whole program.
constexpr GlyphTable kTable{};

}  // namespace

const Glyph& glyphFor(char c)
{
    // Only the ASCII letters are folded, without consulting the locale. The table's own lower-case
    // entries hold the box, so without this step small letters would draw as boxes.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // char may be signed, and a byte such as 0xC3 would then be a negative index. As unsigned it
    // is 195, past the 128 entries, and falls back to 0x7f, which has no art and so holds the box.
    // A character of two UTF-8 bytes therefore draws as two boxes.
    const auto code = static_cast<unsigned char>(c);
    return kTable.glyphs[code < kTable.glyphs.size() ? code : 0x7f];
}

// Overwrites the pixels of a rectangle, without blending. A rectangle wholly outside the target,
// or one with no width or height, leaves at least one of the loops below empty and writes nothing.
void fillRect(const PixelTarget& target, int x, int y, int w, int h, Colour colour)
{
    // The ranges are half-open after clipping: x = -3 with w = 5 gives x0 = 0 and x1 = 2, so the
    // two columns that are inside get painted.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, target.width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, target.height);
    for (int row = y0; row < y1; ++row) {
        // stride is signed and counted in bytes, so the same arithmetic walks upwards through
        // memory for a picture stored bottom row first. A pixel takes 4 bytes.
        std::uint8_t* p = target.topRow + row * target.stride + static_cast<std::ptrdiff_t>(x0) * 4;
        for (int col = x0; col < x1; ++col, p += 4) {
            p[0] = colour.b;
            p[1] = colour.g;
            p[2] = colour.r;
            // The fourth byte is alpha, set to fully opaque whatever was there before.
            p[3] = 255;
        }
    }
}

// (x, y) is the top left corner of the first character. Only lit pixels are painted, so the
// background shows through the rest, and a caller wanting a plain backdrop calls fillRect first.
// Each lit pixel becomes a square of scale by scale pixels, clipped by itself, so text across an
// edge is cut there. There is no line breaking: a newline draws as a box.
void drawText(const PixelTarget& target, int x, int y, std::string_view text, int scale, Colour colour)
{
    for (const char c : text) {
        const Glyph& glyph = glyphFor(c);
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < kGlyphWidth; ++gx)
                if (glyph.rows[gy] & (0x10 >> gx)) fillRect(target, x + gx * scale, y + gy * scale, scale, scale, colour);
        // The advance must agree with textWidth, which callers can use to place text: at scale 2
        // each character takes 12 pixels, and ten of them take 120.
        x += kCellWidth * scale;
    }
}

}  // namespace halvorn::cli
