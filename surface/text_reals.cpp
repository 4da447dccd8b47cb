// Assimp's fast_atof, step for step: the whole part converted from a 64-bit integer, at most 15
// digits of the fraction scaled by a table of tenths in double, both added in the reading type,
// then the power of ten of the exponent in that type.
#include "surface/text_reals.h"

#include <cmath>
#include <cstdint>

namespace surface {

namespace {

// The same literals as Assimp's table, so the same doubles.
const double TENTHS[16] = {0.0,      0.1,       0.01,       0.001,       0.0001,       0.00001,
                           0.000001, 0.0000001, 0.00000001, 0.000000001, 0.0000000001, 0.00000000001,
                           0.000000000001, 0.0000000000001, 0.00000000000001, 0.000000000000001};
const int FRACTION_DIGITS = 15;
// Past 19 digits Assimp's integer overflows and it reads the number as something else.
const int MOST_WHOLE_DIGITS = 18;
const int MOST_EXPONENT_DIGITS = 6;

bool isDigit(const char* at, const char* end)
{
    return at < end && *at >= '0' && *at <= '9';
}

template <typename Real>
const char* readAs(const char* at, const char* end, Real& value)
{
    bool negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+'))
        ++at;
    bool point = at < end && *at == '.';
    if (!isDigit(at, end) && !(point && isDigit(at + 1, end)))
        return nullptr;
    Real number = 0;
    if (!point) {
        uint64_t whole = 0;
        for (int digits = 0; isDigit(at, end); ++at) {
            if (++digits > MOST_WHOLE_DIGITS)
                return nullptr;
            whole = whole * 10 + uint64_t(*at - '0');
        }
        number = static_cast<Real>(whole);
    }
    if (at < end && *at == '.' && isDigit(at + 1, end)) {
        ++at;
        uint64_t fraction = 0;
        int digits = 0;
        for (; isDigit(at, end); ++at)
            if (digits < FRACTION_DIGITS) {
                fraction = fraction * 10 + uint64_t(*at - '0');
                ++digits;
            }
        double part = static_cast<double>(fraction);
        part *= TENTHS[digits];
        number += static_cast<Real>(part);
    } else if (at < end && *at == '.') {
        ++at;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        bool down = at < end && *at == '-';
        if (at < end && (*at == '-' || *at == '+'))
            ++at;
        if (!isDigit(at, end))
            return nullptr;
        uint64_t power = 0;
        for (int digits = 0; isDigit(at, end); ++at) {
            if (++digits > MOST_EXPONENT_DIGITS)
                return nullptr;
            power = power * 10 + uint64_t(*at - '0');
        }
        Real exponent = static_cast<Real>(power);
        if (down)
            exponent = -exponent;
        number *= std::pow(static_cast<Real>(10.0), exponent);
    }
    value = negative ? -number : number;
    return at;
}

}  // namespace

const char* readReal(const char* at, const char* end, float& value)
{
    return readAs(at, end, value);
}

const char* readReal(const char* at, const char* end, double& value)
{
    return readAs(at, end, value);
}

}  // namespace surface
