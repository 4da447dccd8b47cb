// Reals in the text of a model, read to the bit as Assimp reads them. Assimp does not round a
// decimal to the nearest float: it adds the whole part and the fraction in the type it reads
// into, then scales by the exponent. A model the viewer reads itself must have the floats that
// meshconvert gives it, or its placement, and so its pixels, would differ.
#pragma once

namespace surface {

// Reads the number at the start of [at, end): an optional sign, digits with an optional point and
// fraction (or a point and a fraction), an optional exponent. Returns where the number ends, or
// null when the text is not such a number or is one that Assimp reads in another way (nan, inf,
// a decimal comma, more digits than it takes whole); what follows the number is the caller's.
const char* readReal(const char* at, const char* end, float& value);
// As Assimp reads a PLY property of type double, which the model then holds as a float.
const char* readReal(const char* at, const char* end, double& value);

}  // namespace surface
