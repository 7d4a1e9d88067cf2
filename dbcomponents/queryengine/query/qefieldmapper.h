// QEFieldMapper: the mapping of fields that a copy of a selection tree applies when the fields
// of one query stand for other fields (the tables of a semantic view expanded into the tables
// beneath it). The query description that expands a query implements it.
#ifndef ZXQE_QUERY_QEFIELDMAPPER_H
#define ZXQE_QUERY_QEFIELDMAPPER_H

#include "iqefield.h"
#include "iqefields.h"

class QEFieldMapper {
public:
    // For a field of the tree: *leaveOut set when the nodes that test it are to be left out of
    // the copy; otherwise *mappedFields holds the fields that stand for it, of which the copy
    // takes one field only (and refuses more).
    virtual HRESULT processOmnivarField(IQEField* field, bool* leaveOut,
                                        IQEFields** mappedFields) = 0;

protected:
    virtual ~QEFieldMapper() = default;
};

#endif
