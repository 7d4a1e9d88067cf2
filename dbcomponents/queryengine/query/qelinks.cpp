/*
 * Describes the schema rows of a link collection and creates the collection. Each column pairs a
 * name and value type with a function that reads its cell from a link.
 */
#include "qelinks.h"

#include "iqefield.h"
#include "qecollectioncreate.h"
#include "qeschemacells.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QELinks.cpp";
using L = IQELink;

// Field cells take two steps, from the link to its field and then to that field's full name.
constexpr QESchemaColumn<L> kColumns[] = {
    {u"FromField", QEStringValue, TextOfCell<L, &L::get_FromField, &IQEField::get_FullName>},
    {u"ToField", QEStringValue, TextOfCell<L, &L::get_ToField, &IQEField::get_FullName>},
    {u"LinkOperator", QEInt32sValue, IntCell<L, &L::get_LinkOperator>},
    {u"JoinType", QEInt32sValue, IntCell<L, &L::get_JoinType>},
};

} // namespace

const QESchemaTable<IQELink> kQELinksTable = {kSourceFile, u"QELinks", kColumns,
                                              nullptr,     nullptr,    true};

HRESULT CQELinks::CreateInstance(CQELinks** ppLinks, CQESession* session) noexcept {
    return CreateQECollection(ppLinks, session, kSourceFile,
                              [session](CQELinks& made) { return made.init(session); });
}
