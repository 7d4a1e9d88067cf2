// The local range test: whether a record's value of a field passes a field range that its
// driver did not evaluate, and the pairing of the range operators (each even operator negates
// the odd one below it).
#ifndef ZXQE_QUERY_MATCHRANGEVALUE_H
#define ZXQE_QUERY_MATCHRANGEVALUE_H

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_qeenums.h"

struct QERangeBounds;

// Whether the field value f passes the operator with the node's value v, compared as the type
// with the case sensitivity given (strings by the system locale, ignoring case unless
// caseSensitive). An empty or null f passes only IsNull. A negated operator is its partner's
// test inverted. v may be a scalar, an array of alternatives (Equal, Like and StartWith only),
// or a range value (Equal only). Like patterns take "?" for one character, "*" for any run and
// "\" for a literal next character. E_INVALIDARG for an operator the value does not allow, a
// Like or StartWith operand that is no text or a null pattern, an object that is no range value;
// E_UNEXPECTED for an operator outside 1 to 12; a comparison's failure.
HRESULT MatchRangeValue(const VARIANT& fieldValue, const VARIANT& nodeValue, QEValueTypeEnum type,
                        QERangeOperatorEnum op, bool caseSensitive, bool& result);

// MatchRangeValue with a range value whose bounds the caller has read (ReadRangeBounds), as
// for a selection tested on many records.
HRESULT MatchRangeBounds(const VARIANT& fieldValue, const QERangeBounds& bounds,
                         QEValueTypeEnum type, QERangeOperatorEnum op, bool caseSensitive,
                         bool& result);

// True for the even operators 2 to 12.
bool IsNegatedRangeOperator(QERangeOperatorEnum op) noexcept;
// The partner of an operator (1 and 2, 3 and 4 ... 11 and 12); 2 for any other number.
QERangeOperatorEnum NegateRangeOperator(QERangeOperatorEnum op) noexcept;

#endif
