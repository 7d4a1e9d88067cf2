// The rows of the example programs' queries as a small table on standard output: a header, a
// rule, the rows with each column padded to its widest value (numbers to the right), and the
// number of rows.
#ifndef ZX_EXAMPLES_EXAMPLETABLE_H
#define ZX_EXAMPLES_EXAMPLETABLE_H

#include <string>
#include <vector>

namespace zxexample {

void printTable(const std::vector<std::string>& header, const std::vector<bool>& rightAligned,
                const std::vector<std::vector<std::string>>& rows);

} // namespace zxexample

#endif
