/*
 * Merges qualifier trees into one tree of named levels, so that equal paths from several trees end
 * in the same level; mergeQualifier walks down and childNamed finds or makes each level.
 */
#include "quallevel.h"

namespace {

std::u16string_view textOf(const DbChar* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The qualifier's description, which records of the older size lack.
std::u16string_view descriptionOf(const DbTableQualifier& qualifier) {
    // The size is tested before qualifierText is read, because in a shorter record that field may
    // lie past its end.
    if (qualifier.size < sizeof(DbTableQualifier))
        return {};
    return textOf(qualifier.qualifierText);
}

} // namespace

quallevel& quallevel::childNamed(std::u16string_view childName,
                                 std::u16string_view childDescription) {
    auto found = children.find(std::u16string(childName));
    // An existing level keeps its first description; the one passed now is ignored.
    if (found != children.end())
        return *found->second;
    auto made = std::make_unique<quallevel>();
    made->name.assign(childName);
    made->description.assign(childDescription);
    // Moving the unique_ptr into the map does not move the level itself, so this reference stays
    // valid.
    quallevel& level = *made;
    children.emplace(std::u16string(childName), std::move(made));
    return level;
}

void quallevel::mergeQualifier(const DbTableQualifier& qualifier) {
    quallevel& level = childNamed(textOf(qualifier.qualifierName), descriptionOf(qualifier));
    for (uint32_t i = 0; qualifier.children && i < qualifier.nChildren; ++i) {
        if (qualifier.children[i])
            level.mergeQualifier(*qualifier.children[i]);
    }
}
