/*
 * Measures all rows first and prints afterwards, since a column's width is known only once its
 * last cell has been seen.
 */
#include "exampletable.h"

#include <algorithm>
#include <cstdio>

namespace zxexample {

// rightAligned needs an entry for each header column. Cells beyond the header are ignored, and a
// short row simply ends early.
void printTable(const std::vector<std::string>& header, const std::vector<bool>& rightAligned,
                const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const std::string& title : header)
        widths.push_back(title.size());
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    auto printRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            // Cannot wrap below zero, because the widths already cover every cell printed here.
            const std::string padding(widths[c] - row[c].size(), ' ');
            line += c ? " | " : "  ";
            line += rightAligned[c] ? padding + row[c] : row[c] + padding;
        }
        std::printf("%s\n", line.c_str());
    };
    printRow(header);
    // Mirrors the row layout so that each "+" falls under a "|": widths 3 and 5 give two spaces
    // and "----+------".
    std::string rule = "  ";
    for (size_t c = 0; c < widths.size(); ++c) {
        if (c)
            rule += "-+-";
        rule += std::string(widths[c], '-');
    }
    std::printf("%s\n", rule.c_str());
    for (const auto& row : rows)
        printRow(row);
    std::printf("  (%zu rows)\n", rows.size());
}

} // namespace zxexample
