// The sheet's font draws small letters as small letters: each its own glyph, none a capital or the
// box that stands for a character the font lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hostapp/cli/drawing/bitmap_font.h"

namespace {

using halvorn::cli::Glyph;
using halvorn::cli::glyphFor;
using halvorn::cli::kGlyphHeight;

bool same(const Glyph& a, const Glyph& b) { return std::equal(a.rows, a.rows + kGlyphHeight, b.rows); }

TEST(BitmapFont, SmallLettersHaveGlyphsOfTheirOwn)
{
    const Glyph& missing = glyphFor('\x01');
    for (char c = 'a'; c <= 'z'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_FALSE(same(glyphFor(c), missing));
        EXPECT_FALSE(same(glyphFor(c), glyphFor(static_cast<char>(c - 'a' + 'A'))));
        for (char other = 'a'; other < c; ++other) EXPECT_FALSE(same(glyphFor(c), glyphFor(other))) << other;
    }
}

}  // namespace
