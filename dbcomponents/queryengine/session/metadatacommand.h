// ParseMetadataCommand: the syntax of a "#QE:" command (the text after the prefix): a name,
// then optionally arguments between parentheses, separated by commas. An argument in single or
// double quotes is taken as it is between them (commas and blanks included, no escape), and
// anything after its closing quote up to the next comma is dropped; any other argument runs to
// the next comma with its leading blanks removed.
#ifndef ZXQE_SESSION_METADATACOMMAND_H
#define ZXQE_SESSION_METADATACOMMAND_H

#include "nqlib/swcharstring.h"

#include <vector>

// 0 with the name (trimmed) and the arguments; 1 on a syntax error: an argument part that does
// not end in ")", or a quote that is not closed.
int ParseMetadataCommand(const NQLib500::SWCharString& text, NQLib500::SWCharString& name,
                         std::vector<NQLib500::SWCharString>& arguments);

#endif
