// The values of a parameter-value collection packed into one VARIANT: one value as VT_UNKNOWN,
// several as a VT_ARRAY|VT_UNKNOWN in collection order, none leaving the VARIANT as it was.
#ifndef ZXQE_FRAME_PARAMETERVALUESTOVARIANT_H
#define ZXQE_FRAME_PARAMETERVALUESTOVARIANT_H

#include "iqeparametervalues.h"

// Consumes the caller's one reference on the collection, on every path. A failure to build the
// array leaves the VARIANT as it was.
void ParameterValuesToVariant(IQEParameterValues* values, VARIANT* result);

#endif
