/*
 * Turns a collection of logon properties into one line of text, in a masked form for showing and a
 * full form for comparing. Both go through entries, which makes one "Name=Value" string per
 * property, and then through joined. The comparing form also folds the names and sorts the
 * entries, so neither the case of the names nor the order of the properties affects it.
 */
#include "logontext.h"

#include "faketable.h"
#include "valuetext.h"

#include <algorithm>
#include <vector>

namespace zxfake {

namespace {

bool isSecret(const DbProperty& property) {
    if (property.attributes & QEPropAttribute_Password)
        return true;
    std::u16string_view name = property.propertyName ? property.propertyName : u"";
    for (std::u16string_view secret : {u"Password", u"PWD", u"Session Password"}) {
        if (sameTextIgnoringCase(name, secret))
            return true;
    }
    return false;
}

std::u16string lowerAscii(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    }
    return text;
}

std::vector<std::u16string> entries(const DbPropertyCollection* properties, bool showSecrets,
                                    bool foldNames) {
    std::vector<std::u16string> out;
    if (!properties || !properties->propertyArray)
        return out;
    for (uint32_t i = 0; i < properties->nProperties; ++i) {
        const DbProperty* property = properties->propertyArray[i];
        if (!property)
            continue;
        std::u16string name = property->propertyName ? property->propertyName : u"";
        if (foldNames)
            name = lowerAscii(name);
        std::u16string value;
        // The mask is chosen before any formatting, so a hidden value is not even turned into
        // text. valueText can leave half a result behind when it fails; assign replaces that with
        // the "?".
        if (!showSecrets && isSecret(*property))
            value.push_back(u'*');
        else if (!valueText(property->value, false, value))
            value.assign(1, u'?');
        out.push_back(name + u"=" + value);
    }
    return out;
}

std::u16string joined(const std::vector<std::u16string>& parts) {
    std::u16string text;
    for (const auto& part : parts) {
        // An entry holds at least "=", so an empty text here can only mean that this is the first
        // part.
        if (!text.empty())
            text += u';';
        text += part;
    }
    return text;
}

} // namespace

std::u16string propertiesText(const DbPropertyCollection* properties) {
    return joined(entries(properties, false, false));
}

std::u16string logonText(const DbLogonInfo* logon) {
    return logon ? propertiesText(logon->logonProperties) : u"";
}

std::u16string logonIdentity(const DbLogonInfo* logon) {
    std::vector<std::u16string> parts =
        entries(logon ? logon->logonProperties : nullptr, true, true);
    // Sorting comes after folding, so "UID=a;DB=b" and "db=b;uid=a" both end as "db=b;uid=a".
    std::sort(parts.begin(), parts.end());
    return joined(parts);
}

} // namespace zxfake
