// The frame count of a stream known by its platform frame time (the exact frame time rounded to
// 100 ns) and its duration (the frame count times the exact frame time, rounded or truncated to
// 100 ns).
//
// Dividing the duration by the rounded frame time drifts from the count by up to count x 0.5 /
// frame time, so a long stream's quotient can fall short of its count by more than any fixed
// allowance (110 000 frames at 29.97 gave 109 999) or, where the rounding went down, exceed it.
// So the count is the one whose exact frame time could round to the platform's and give the
// duration. Once a stream has more frames than about its frame time, several counts fit; the
// stream's own is the one whose frame time is the simplest fraction, since frame rates are
// rate / scale pairs of small numbers (29.97 fps is 1 001 000 / 3 x 100 ns, 25 fps 400 000).
// That reading fails only where two readings are exact: a stream of about k x 3 x the frame
// time frames at a rate a third of a unit off its rounded frame time (60 fps, 1 000 002 frames)
// is also a stream of k fewer frames of exactly the rounded frame time, and the simpler wins.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "importer/streams/streams.h"

namespace halvorn {
namespace {

using Wide = __int128;

// More candidate counts than this (a frame time of a few units) are not told apart.
constexpr std::int64_t kMostCandidates = 4096;
// A frame time whose simplest fraction has a larger denominator is no evidence for its count.
constexpr Wide kSimplestDenominator = 16;

struct Fraction {
    Wide num, den;  // den > 0
};

bool lessOrEqual(Fraction a, Fraction b) { return a.num * b.den <= b.num * a.den; }
Wide floorOf(Fraction a) { return a.num / a.den; }  // a >= 0

// The denominator of the simplest fraction in [lo, hi] (0 <= lo <= hi), walking the continued
// fractions of both ends; the numerator through *num.
Wide simplestDenominator(Fraction lo, Fraction hi, Wide* num = nullptr)
{
    const Wide whole = floorOf(lo);
    if (whole * lo.den == lo.num || lessOrEqual(Fraction{whole + 1, 1}, hi)) {
        if (num != nullptr) *num = whole * lo.den == lo.num ? whole : whole + 1;
        return 1;
    }
    // lo and hi lie strictly between whole and whole + 1: take the reciprocals of their parts.
    Wide inner = 0;
    const Wide den = simplestDenominator(Fraction{hi.den, hi.num - whole * hi.den},
                                         Fraction{lo.den, lo.num - whole * lo.den}, &inner);
    if (num != nullptr) *num = whole * inner + den;
    return inner;
}

// Where the duration fits no whole count (a part of a frame at the end) or the counts cannot be
// told apart: the quotient with 0.1 and the drift bound allowed for, truncated (333 667 and 10^8,
// 299.7 frames, give 299).
std::int64_t countFromQuotient(std::int64_t frameTime, std::int64_t duration)
{
    const double quotient = static_cast<double>(duration) / static_cast<double>(frameTime);
    const double count = std::floor(quotient + 0.1 + quotient * 0.5 / static_cast<double>(frameTime));
    if (std::isnan(count) || count <= 0) return 0;
    if (count >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(count);
}

}  // namespace

std::int64_t videoFrameCount(std::int64_t frameTime, std::int64_t duration)
{
    if (frameTime <= 0 || duration <= 0) return 0;
    const Wide a = frameTime, d = duration;
    // Count c fits when some exact frame time t in [a - 1/2, a + 1/2] makes c x t, rounded or
    // truncated, the duration: c x t in [d - 1/2, d + 1].
    const Wide first = std::max<Wide>(1, (2 * d - 1 + 2 * a) / (2 * a + 1));  // ceil((2d - 1) / (2a + 1))
    const Wide last = (2 * d + 2) / (2 * a - 1);
    if (first > last || last - first >= kMostCandidates) return countFromQuotient(frameTime, duration);
    if (first == last) return static_cast<std::int64_t>(first);

    Wide best = 0, bestDen = 0;
    bool tie = false;
    for (Wide c = first; c <= last; ++c) {
        // The simplest frame time giving this duration; it must round to the platform's frame
        // time (half-way values excluded: A +- 1/2 would pass for any count near the edge).
        Wide num = 0;
        const Wide den = simplestDenominator(Fraction{2 * d - 1, 2 * c}, Fraction{d + 1, c}, &num);
        if (2 * num <= (2 * a - 1) * den || 2 * num >= (2 * a + 1) * den) continue;
        if (bestDen == 0 || den < bestDen) {
            best = c;
            bestDen = den;
            tie = false;
        } else if (den == bestDen) {
            tie = true;
        }
    }
    if (bestDen == 0 || tie || bestDen > kSimplestDenominator) return countFromQuotient(frameTime, duration);
    return static_cast<std::int64_t>(best);
}

}  // namespace halvorn
