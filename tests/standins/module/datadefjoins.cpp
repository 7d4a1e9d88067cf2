// The data-definition objects of a report's fields and joins (idatadeffields.h): the fields
// collection (Find by "table.name" or by name, without regard to case), a database field and a
// multi-table field, a table list, the table joins with their join links, a string list and a
// table map (a name keeps its first object). Settings are values by the member's name
// ("Name", "ValueType", "Size", "TableName", "FromTableName", "JoinType" ...); a table list's
// names are the value "Names", separated by ";". A join is made with its own empty join links
// (value "JoinLinks").
#include "standinbase.h"

#include "idatadeffields.h"

namespace zxstandin {

namespace {

// The length comes from the BSTR itself, so embedded null characters survive. A null BSTR gives
// empty text.
std::u16string textOf(BSTR text) {
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// The caller owns the returned string and frees it with SysFreeString. Empty text gives an empty
// BSTR, not a null one.
BSTR newText(const std::u16string& text) {
    return SysAllocStringLen(text.data(), UINT(text.size()));
}

// Reads a whole-number setting for a getter. The order is pointer check, script, value: a null
// pointer never reaches the script, and a scripted failure leaves the out value unwritten. A
// setting that is missing or not VT_I4 gives the initial value, so each getter can have its own
// default.
template <class Self>
HRESULT giveNumber(Self& self, const char16_t* member, const char16_t* name, LONG* out,
                   LONG initial = 0) {
    if (!out)
        return E_POINTER;
    const HRESULT scripted = self.enter(member);
    if (FAILED(scripted))
        return scripted;
    CComVariant number;
    *out = self.valueOf(name, number) && number.vt == VT_I4 ? number.lVal : initial;
    return scripted;
}

template <class... I>
class Object : public StandIn<I...> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    explicit Object(const char16_t* kind) : StandIn<I...>(kind) {}

    HRESULT enter(const char16_t* member) { return this->script_.enter(member); }
    bool valueOf(const char16_t* name, VARIANT& out) const { return this->value(name, out); }
    std::u16string textValue(const char16_t* name) const {
        CComVariant held;
        // A value of another type than text reads as empty text. The characters are copied out
        // before the variant goes out of scope and frees them.
        return this->value(name, held) && held.vt == VT_BSTR ? textOf(held.bstrVal)
                                                             : std::u16string();
    }
    HRESULT putText(const char16_t* member, const char16_t* name, BSTR text) {
        // Passing through textOf turns a null BSTR into empty text, so the setting exists after
        // the call in either case.
        return this->keepValue(member, name, CComVariant(textOf(text).c_str()));
    }
    HRESULT putNumber(const char16_t* member, const char16_t* name, LONG number) {
        return this->keepValue(member, name, CComVariant(int32_t(number)));
    }
    HRESULT putObject(const char16_t* member, const char16_t* name, IUnknown* object) {
        return this->keepValue(member, name, CComVariant(object));
    }
};

// Keeps no list of its own: the names are split from the value "Names" on each call, so a change
// of that value shows at once in both the count and the items.
class TableList : public Object<IDataDefTableList> {
public:
    TableList() : Object(u"DataDefTableList") {}
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> list;
        const std::u16string text = textValue(u"Names");
        size_t start = 0;
        // For "Orders;Items" the first round ends at 6 and gives "Orders", the second starts at 7,
        // ends at 12 and gives "Items", and start 13 stops the loop. Because start may equal the
        // size, "A;" gives "A" and an empty name. The test for empty text makes an empty value
        // give no names instead of one empty name.
        while (!text.empty() && start <= text.size()) {
            const size_t end = std::min(text.find(u';', start), text.size());
            list.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return list;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) override {
        if (!pCount)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_Count");
        *pCount = LONG(names().size());
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE Item(LONG index, BSTR* pTableName) override {
        if (!pTableName)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"Item");
        // Split once, so the range check and the read use the same list.
        const std::vector<std::u16string> list = names();
        if (index < 0 || size_t(index) >= list.size())
            return DISP_E_BADINDEX;
        *pTableName = newText(list[size_t(index)]);
        return scripted;
    }
};

// The members that both kinds of field share.
template <class I>
class FieldBase : public Object<I> {
public:
    explicit FieldBase(const char16_t* kind) : Object<I>(kind) {}
    HRESULT STDMETHODCALLTYPE GetName(LONG flags, BSTR* pName) override {
        if (!pName)
            return E_POINTER;
        // Only flags of 0 are accepted, and other flags are refused before the script is entered.
        if (flags != 0)
            return E_INVALIDARG;
        const HRESULT scripted = this->enter(u"GetName");
        if (FAILED(scripted))
            return scripted;
        *pName = newText(this->textValue(u"Name"));
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE get_ValueType(LONG* pType) override {
        // A field whose type was never set reports 0, and get_Size does the same for the size.
        return giveNumber(*this, u"get_ValueType", u"ValueType", pType);
    }
    HRESULT STDMETHODCALLTYPE get_Size(LONG* pSize) override {
        return giveNumber(*this, u"get_Size", u"Size", pSize);
    }
};

class DatabaseField : public FieldBase<IDataDefDatabaseField> {
public:
    DatabaseField() : FieldBase(u"DataDefDatabaseField") {}
    HRESULT STDMETHODCALLTYPE get_TableName(BSTR* pTableName) override {
        return giveText(u"get_TableName", u"TableName", pTableName);
    }
};

class MultiTableField : public FieldBase<IDataDefMultiTableField> {
public:
    MultiTableField() : FieldBase(u"DataDefMultiTableField") {}
    HRESULT STDMETHODCALLTYPE get_Tables(IDataDefTableList** ppTables) override {
        return giveObject(u"get_Tables", u"Tables", ppTables);
    }
};

// The "table.name" texts of a field: one for a database field, one per table of a multi-table
// field.
std::vector<std::u16string> qualifiedNamesOf(IUnknown* field, std::u16string& name) {
    std::vector<std::u16string> names;
    BSTR text = nullptr;
    // An object that offers neither interface gives an empty list and leaves name as the caller
    // passed it. The fields are read through their public members, so a failure scripted for one
    // of those calls makes the field give fewer names.
    CComQIPtr<IDataDefDatabaseField> database(field);
    CComQIPtr<IDataDefMultiTableField> multi(field);
    if (database && SUCCEEDED(database->GetName(0, &text))) {
        // The plain name is handed out before the table is asked for, so it is known even when
        // get_TableName fails.
        name = textOf(text);
        SysFreeString(text);
        // Clears the freed pointer. If get_TableName then fails without writing it, the last
        // SysFreeString would otherwise free the same string twice.
        text = nullptr;
        if (SUCCEEDED(database->get_TableName(&text)))
            names.push_back(textOf(text) + u"." + name);
    } else if (multi && SUCCEEDED(multi->GetName(0, &text))) {
        name = textOf(text);
        CComPtr<IDataDefTableList> tables;
        LONG count = 0;
        // A field without a table list keeps its plain name but has no qualified ones. The pointer
        // is tested as well, since a call may succeed and still give null.
        if (SUCCEEDED(multi->get_Tables(&tables)) && tables &&
            SUCCEEDED(tables->get_Count(&count))) {
            for (LONG i = 0; i < count; ++i) {
                BSTR table = nullptr;
                // A field "ID" over the tables "Orders" and "Items" gives "Orders.ID" and
                // "Items.ID". A table whose name cannot be read is skipped and the others still
                // count.
                if (SUCCEEDED(tables->Item(i, &table)))
                    names.push_back(textOf(table) + u"." + name);
                // SysFreeString accepts null, so it can run whether or not Item succeeded.
                SysFreeString(table);
            }
        }
    }
    // Frees what the last successful call left in text, whichever branch ran: the table name of a
    // database field or the plain name of a multi-table field.
    SysFreeString(text);
    return names;
}

// Both ends are held as IUnknown, so either kind of field can stand at an end of the link.
class JoinLink : public Object<IDataDefJoinLink> {
public:
    JoinLink() : Object(u"DataDefJoinLink") {}
    HRESULT STDMETHODCALLTYPE get_FromField(IUnknown** ppField) override {
        return giveObject(u"get_FromField", u"FromField", ppField);
    }
    HRESULT STDMETHODCALLTYPE putref_FromField(IUnknown* pField) override {
        return putObject(u"putref_FromField", u"FromField", pField);
    }
    HRESULT STDMETHODCALLTYPE get_ToField(IUnknown** ppField) override {
        return giveObject(u"get_ToField", u"ToField", ppField);
    }
    HRESULT STDMETHODCALLTYPE putref_ToField(IUnknown* pField) override {
        return putObject(u"putref_ToField", u"ToField", pField);
    }
    HRESULT STDMETHODCALLTYPE get_LinkOperator(LONG* pOperator) override {
        // A link whose operator was never set reports 4.
        return giveNumber(*this, u"get_LinkOperator", u"LinkOperator", pOperator, 4);
    }
    HRESULT STDMETHODCALLTYPE put_LinkOperator(LONG linkOperator) override {
        return putNumber(u"put_LinkOperator", u"LinkOperator", linkOperator);
    }
};

// The shared base of the collections: Collection is the interface it implements and Element the
// interface of its items. All three members enter the script before they touch items_, so a
// scripted failure leaves the collection unchanged.
template <class Collection, class Element>
class List : public Object<Collection> {
public:
    explicit List(const char16_t* kind) : Object<Collection>(kind) {}
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) override {
        if (!pCount)
            return E_POINTER;
        const HRESULT scripted = this->enter(u"get_Count");
        if (FAILED(scripted))
            return scripted;
        *pCount = items_.count();
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE Item(LONG index, Element** ppItem) override {
        const HRESULT scripted = this->enter(u"Item");
        if (FAILED(scripted))
            return scripted;
        const HRESULT hr = items_.item(index, ppItem);
        // The list's own error comes first. Otherwise the scripted code is returned, which keeps a
        // scripted success code other than S_OK.
        return FAILED(hr) ? hr : scripted;
    }
    HRESULT STDMETHODCALLTYPE Add(Element* pItem) override {
        const HRESULT scripted = this->enter(u"Add");
        if (FAILED(scripted))
            return scripted;
        // A null item is refused only after the script was entered, unlike the null out pointers
        // above, so the script does see this call.
        if (!pItem)
            return E_INVALIDARG;
        items_.add(pItem);
        return scripted;
    }

protected:
    // Protected because Fields searches the items directly and TableJoins empties them.
    Items<Element> items_;
};

// The elements are plain IUnknown, which lets database fields and multi-table fields share one
// collection.
class Fields : public List<IDataDefFields, IUnknown> {
public:
    Fields() : List(u"DataDefFields") {}
    // No match is not an error: the index is then -1 and the result a success code. With an
    // unknown option or a scripted failure the index is not written, so callers check the result
    // first.
    HRESULT STDMETHODCALLTYPE Find(BSTR name, LONG option, LONG start, LONG* pIndex) override {
        if (!pIndex)
            return E_POINTER;
        if (option != kDataDefFindQualifiedName && option != kDataDefFindName)
            return E_INVALIDARG;
        const HRESULT scripted = enter(u"Find");
        if (FAILED(scripted))
            return scripted;
        *pIndex = -1;
        // Works on a copy whose smart pointers hold their own references, so each field stays
        // alive while its members are called.
        const std::vector<CComPtr<IUnknown>> all = items_.all();
        // A negative start counts as 0, and a start at or past the end skips the loop and leaves
        // -1.
        for (size_t i = size_t(std::max<LONG>(start, 0)); i < all.size(); ++i) {
            // Declared inside the loop so that an object without a readable name cannot inherit
            // the name of the element before it.
            std::u16string plain;
            const std::vector<std::u16string> qualified = qualifiedNamesOf(all[i], plain);
            // The option decides which text is compared. By qualified name, "orders.id" finds the
            // field "ID" of the table "Orders", and a multi-table field matches through any of its
            // tables. By name, the table plays no part.
            bool match = option == kDataDefFindName && zx::equalsFolded(plain, textOf(name));
            for (const std::u16string& text : qualified)
                match = match ||
                        (option == kDataDefFindQualifiedName && zx::equalsFolded(text, textOf(name)));
            if (match) {
                *pIndex = LONG(i);
                // The first match wins, so a caller can look for the next one by passing this
                // index plus 1 as start.
                break;
            }
        }
        return scripted;
    }

};

class JoinLinks : public List<IDataDefJoinLinks, IDataDefJoinLink> {
public:
    JoinLinks() : List(u"DataDefJoinLinks") {}
};

class TableJoin : public Object<IDataDefTableJoin> {
public:
    TableJoin() : Object(u"DataDefTableJoin") {
        // Each join gets a collection of its own, so links added to one join do not appear in
        // another. The cast picks one of the collection's several IUnknown bases.
        keep(u"JoinLinks", CComVariant(static_cast<IZxStandIn*>(new JoinLinks)));
    }
    HRESULT STDMETHODCALLTYPE get_FromTableName(BSTR* pName) override {
        return giveText(u"get_FromTableName", u"FromTableName", pName);
    }
    HRESULT STDMETHODCALLTYPE put_FromTableName(BSTR name) override {
        return putText(u"put_FromTableName", u"FromTableName", name);
    }
    HRESULT STDMETHODCALLTYPE get_ToTableName(BSTR* pName) override {
        return giveText(u"get_ToTableName", u"ToTableName", pName);
    }
    HRESULT STDMETHODCALLTYPE put_ToTableName(BSTR name) override {
        return putText(u"put_ToTableName", u"ToTableName", name);
    }
    HRESULT STDMETHODCALLTYPE get_JoinLinks(IDataDefJoinLinks** ppLinks) override {
        return giveObject(u"get_JoinLinks", u"JoinLinks", ppLinks);
    }
    HRESULT STDMETHODCALLTYPE putref_JoinLinks(IDataDefJoinLinks* pLinks) override {
        // Uses the same value name as the constructor, so get_JoinLinks then gives this collection
        // instead of the one the join was made with.
        return putObject(u"putref_JoinLinks", u"JoinLinks", pLinks);
    }
    HRESULT STDMETHODCALLTYPE get_JoinType(LONG* pType) override {
        // An unset join type reads as 1, and so does an unset enforcement below.
        return giveNumber(*this, u"get_JoinType", u"JoinType", pType, 1);
    }
    HRESULT STDMETHODCALLTYPE put_JoinType(LONG type) override {
        return putNumber(u"put_JoinType", u"JoinType", type);
    }
    HRESULT STDMETHODCALLTYPE get_JoinEnforcement(LONG* pEnforcement) override {
        return giveNumber(*this, u"get_JoinEnforcement", u"JoinEnforcement", pEnforcement, 1);
    }
    HRESULT STDMETHODCALLTYPE put_JoinEnforcement(LONG enforcement) override {
        return putNumber(u"put_JoinEnforcement", u"JoinEnforcement", enforcement);
    }
};

class TableJoins : public List<IDataDefTableJoins, IDataDefTableJoin> {
public:
    TableJoins() : List(u"DataDefTableJoins") {}
    HRESULT STDMETHODCALLTYPE Clear() override {
        ZX_STANDIN_ENTER(u"Clear");
        items_.clear();
        return scripted;
    }
};

// The texts live in a vector of this class, not among the named values, so the class guards them
// with its own lock.
class StringList : public Object<IDataDefStringList> {
public:
    StringList() : Object(u"DataDefStringList") {}
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) override {
        if (!pCount)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_Count");
        // The lock is taken after the script was entered, so it is not held during that step. The
        // other members keep the same order.
        const std::lock_guard<std::mutex> guard(lock_);
        *pCount = LONG(texts_.size());
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE Item(LONG index, BSTR* pText) override {
        if (!pText)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"Item");
        const std::lock_guard<std::mutex> guard(lock_);
        if (index < 0 || size_t(index) >= texts_.size())
            return DISP_E_BADINDEX;
        *pText = newText(texts_[size_t(index)]);
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE Add(BSTR text) override {
        ZX_STANDIN_ENTER(u"Add", textOf(text));
        const std::lock_guard<std::mutex> guard(lock_);
        // Nothing checks for a text that is already there, so duplicates are kept, each with its
        // own index.
        texts_.push_back(textOf(text));
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE Find(BSTR text, LONG* pIndex) override {
        if (!pIndex)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"Find");
        const std::lock_guard<std::mutex> guard(lock_);
        // The comparison is exact, so case matters here, unlike in the search of the fields
        // collection. With the texts "a", "b", "a", looking for "a" gives 0, and an absent text
        // gives -1 with a success code.
        const auto found = std::find(texts_.begin(), texts_.end(), textOf(text));
        *pIndex = found == texts_.end() ? -1 : LONG(found - texts_.begin());
        return scripted;
    }

private:
    std::mutex lock_;
    std::vector<std::u16string> texts_;
};

class TableMap : public Object<IDataDefTableMap> {
public:
    TableMap() : Object(u"DataDefTableMap") {}
    HRESULT STDMETHODCALLTYPE SetCapacity(LONG capacity) override {
        // The capacity is only kept as a value. It neither limits the map nor reserves room in it.
        return putNumber(u"SetCapacity", u"Capacity", capacity);
    }
    HRESULT STDMETHODCALLTYPE Add(BSTR name, IUnknown* pObject) override {
        ZX_STANDIN_ENTER(u"Add", textOf(name));
        const std::lock_guard<std::mutex> guard(lock_);
        // try_emplace does nothing when the name is present, so a second Add under that name still
        // reports success but its object is dropped. A null object is accepted and takes the name
        // too.
        objects_.try_emplace(textOf(name), pObject);
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE Lookup(BSTR name, IUnknown** ppObject) override {
        if (!ppObject)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"Lookup", textOf(name));
        const std::lock_guard<std::mutex> guard(lock_);
        const auto found = objects_.find(textOf(name));
        // An unknown name is an error here, whereas a name stored with a null object succeeds and
        // gives null.
        if (found == objects_.end())
            return DISP_E_BADINDEX;
        *ppObject = found->second;
        // Copying the pointer out of the smart pointer adds no reference, so the caller's
        // reference is added by hand, while the lock still keeps the entry in place. The test
        // covers names stored with a null object.
        if (*ppObject)
            (*ppObject)->AddRef();
        return scripted;
    }

private:
    std::mutex lock_;
    // The smart pointers keep each object alive as long as its entry exists.
    std::map<std::u16string, CComPtr<IUnknown>, NoCaseLess> objects_;
};

// Adds no members of its own beyond the kind it passes on, so it has only what the shared base
// offers.
class Filter : public Object<IDataDefFilter> {
public:
    Filter() : Object(u"DataDefFilter") {}
};

} // namespace

// Like the creators after it, this goes through IZxStandIn because the object has more than one
// IUnknown base and the conversion must name one.
IUnknown* CreateDataDefFields() {
    return static_cast<IZxStandIn*>(new Fields);
}
IUnknown* CreateDataDefDatabaseField() {
    return static_cast<IZxStandIn*>(new DatabaseField);
}
IUnknown* CreateDataDefMultiTableField() {
    return static_cast<IZxStandIn*>(new MultiTableField);
}
IUnknown* CreateDataDefTableList() {
    return static_cast<IZxStandIn*>(new TableList);
}
IUnknown* CreateDataDefTableJoins() {
    return static_cast<IZxStandIn*>(new TableJoins);
}
IUnknown* CreateDataDefTableJoin() {
    return static_cast<IZxStandIn*>(new TableJoin);
}
IUnknown* CreateDataDefJoinLinks() {
    return static_cast<IZxStandIn*>(new JoinLinks);
}
IUnknown* CreateDataDefJoinLink() {
    return static_cast<IZxStandIn*>(new JoinLink);
}
IUnknown* CreateDataDefStringList() {
    return static_cast<IZxStandIn*>(new StringList);
}
IUnknown* CreateDataDefTableMap() {
    return static_cast<IZxStandIn*>(new TableMap);
}
IUnknown* CreateDataDefFilter() {
    return static_cast<IZxStandIn*>(new Filter);
}

} // namespace zxstandin
