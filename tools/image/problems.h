// The reports of the parsers: one line per problem found in a file.
#pragma once

#include <string>
#include <vector>

namespace tamsel::image {

// Adds one line, formatted as printf formats it, to a report's problems.
[[gnu::format(printf, 2, 3)]] void AddProblem(std::vector<std::string>& problems,
                                              const char* format, ...);

}  // namespace tamsel::image
