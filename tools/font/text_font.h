#pragma once
// The 8x16 text-mode font: the rules its glyphs keep so that box lines and
// blocks join across cells, and the generated table.

#include <string>
#include <vector>

#include "tools/font/glyph_source.h"
#include "tools/support/source.h"

// Every fault of the join rules, each on the line of its glyph as "code N:
// what".
//
// Box drawing (codes 179..218): each line that leaves the glyph on a side
// lights exactly the pixels of that side that the straight line of its kind
// lights (│ 179 and ║ 186 across the top and bottom rows, ─ 196 and ═ 205
// down the left and right columns); a side with no line leaving is dark; the
// straight lines are the same in every row or column. Only codes 192..223 get
// a ninth column, so only they may leave on the right.
// Blocks: █ 219 is all set, ▄ 220 and ▀ 223 are exactly the lower and upper
// eight rows, ▌ 221 and ▐ 222 exactly the left and right four columns; the
// shades ░ ▒ ▓ (176..178) repeat with a period that divides 16 rows and 8
// columns, so that they run on into the cells around them.
std::vector<tools::Problem> CheckTextFontJoins(const GlyphSource& font);

// C++ source defining platform::TextFont8x16().
std::string TextFontSource(const GlyphSource& font);
