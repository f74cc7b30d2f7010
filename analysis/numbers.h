#pragma once
// Numbers as text that gives back exactly the value written: the shortest decimal that reads
// back as the same double, or for a 32-bit figure as the same float.

#include <string>

namespace lcfit::analysis {

std::string exactText(double value);  // "nan", "inf" and "-inf" for the others
std::string exactText(float value);

}  // namespace lcfit::analysis
