// The report model's data-definition tables and fields (ikzxtable.h): a plain table, a procedure
// and a command table (which is also a procedure), a field, a parameter field, a discrete value
// and their collections. Their settings are values by the member's name ("Name", "ValueType",
// "IsPromptable" ...); each table and field has an attributes property bag made with it
// (value "Attributes"), a table its fields and parameter fields (the collections "Fields" and
// "ParameterFields"), a parameter field its "DefaultValues".
#include "standinbase.h"

#include "ikzxtable.h"

namespace zxstandin {

namespace {

// A null BSTR is kept as an empty string, so a text setting is a string variant whether or not the
// caller passed one.
CComVariant textValue(BSTR text) {
    return CComVariant(text ? text : u"");
}

// The variant takes its own reference on the object, and that reference is what keeps a newly made
// child alive once the variant is stored.
CComVariant newObject(IUnknown* made) {
    return CComVariant(made);
}

// Shared body of the three collections. Count and item access are the same for all of them, but
// the interfaces declare Add differently (with or without an index), so each subclass supplies its
// own Add and forwards to addAt.
template <class Collection, class Item>
class List : public StandIn<Collection> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    explicit List(const char16_t* kind) : StandIn<Collection>(kind) {}

    // The null check comes before the script is entered, so a call with no out pointer never
    // reaches the script.
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) override {
        if (!pCount)
            return E_POINTER;
        // A scripted failure ends the call here and leaves the caller's count untouched. A
        // scripted success code is carried through to the final return, so a code such as S_FALSE
        // reaches the caller instead of being flattened to S_OK.
        const HRESULT scripted = this->script_.enter(u"get_Count");
        if (FAILED(scripted))
            return scripted;
        *pCount = items_.count();
        return scripted;
    }
    // The index goes to the item store unchanged, and the store's own result decides whether it is
    // in range. Its failure takes precedence; otherwise the scripted code is returned.
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, Item** ppItem) override {
        const HRESULT scripted = this->script_.enter(u"get_Item");
        if (FAILED(scripted))
            return scripted;
        const HRESULT hr = items_.item(index, ppItem);
        return FAILED(hr) ? hr : scripted;
    }

protected:
    // The script is entered before the item is checked, so an Add with a null item still passes
    // through the script and only then gives E_INVALIDARG. With a scripted failure the item is not
    // stored at all.
    HRESULT addAt(LONG index, Item* item) {
        const HRESULT scripted = this->script_.enter(u"Add");
        if (FAILED(scripted))
            return scripted;
        if (!item)
            return E_INVALIDARG;
        items_.put(index, item);
        return scripted;
    }

    // Held apart from the named values: filling a collection does not touch the settings kept
    // under names.
    Items<Item> items_;
};

// IKZXFields' Add takes no position, so -1 stands in for the index that addAt expects.
class Fields : public List<IKZXFields, IKZXField> {
public:
    Fields() : List(u"KZXFields") {}
    HRESULT STDMETHODCALLTYPE Add(IKZXField* pField) override { return addAt(-1, pField); }
};

class ParameterFields : public List<IKZXParameterFields, IKZXParameterField> {
public:
    ParameterFields() : List(u"KZXParameterFields") {}
    HRESULT STDMETHODCALLTYPE Add(IKZXParameterField* pField) override {
        return addAt(-1, pField);
    }
};

// The only one of the three collections whose Add has an index; it is passed on exactly as the
// caller gave it.
class DefaultValues : public List<IKZXDefaultValues, IKZXDiscreteValue> {
public:
    DefaultValues() : List(u"KZXDefaultValues") {}
    HRESULT STDMETHODCALLTYPE Add(LONG index, IKZXDiscreteValue* pValue) override {
        return addAt(index, pValue);
    }
};

// Used for a parameter field's default values and for its minimum and maximum. The value may be of
// any variant type, so it is handed over whole and not converted.
class DiscreteValue : public StandIn<IKZXDiscreteValue> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    DiscreteValue() : StandIn(u"KZXDiscreteValue") {}

    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) override {
        if (!pValue)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_Value");
        // The caller's variant is an out parameter and may hold garbage, so it is initialised
        // without being cleared; anything it owned before is not freed. The result of the lookup
        // is not checked, so a value never set is no error.
        VariantInit(pValue);
        value(u"Value", *pValue);
        return scripted;
    }
    // Wrapping the argument makes a copy of its own, strings included, so the caller still owns
    // the variant it passed and may clear it after the call.
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT held) override {
        return keepValue(u"put_Value", u"Value", CComVariant(held));
    }
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) override {
        return giveText(u"get_Description", u"Description", pDescription);
    }
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override {
        return keepValue(u"put_Description", u"Description", textValue(description));
    }
};

// The name and the description that tables and fields share, and their attributes bag.
template <class... I>
class Described : public StandIn<I...> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    explicit Described(const char16_t* kind) : StandIn<I...>(kind) {
        // The bag is made with the object, so get_Attributes has one to give without a prior put.
        // It is stored with keep, which takes only the value's name, and not with keepValue, which
        // also takes the name of a called member. The this-> is needed because the base class
        // depends on the template arguments.
        this->keep(u"Attributes", newObject(CreatePropertyBag()));
    }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override {
        return this->giveText(u"get_Name", u"Name", pName);
    }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
        return this->keepValue(u"put_Name", u"Name", textValue(name));
    }
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) override {
        return this->giveText(u"get_Description", u"Description", pDescription);
    }
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override {
        return this->keepValue(u"put_Description", u"Description", textValue(description));
    }
    // Repeated calls look up the same stored value, so what a caller writes into the bag is seen
    // by the next caller, unless the value "Attributes" has been replaced in between.
    HRESULT STDMETHODCALLTYPE get_Attributes(IDataDefPropertyBag** ppAttributes) override {
        return this->giveObject(u"get_Attributes", u"Attributes", ppAttributes);
    }
};

// The members of IKZXField, for a field and a parameter field.
template <class I, class... More>
class FieldBase : public Described<I, More...> {
public:
    explicit FieldBase(const char16_t* kind) : Described<I, More...>(kind) {}

    HRESULT STDMETHODCALLTYPE get_ValueType(LONG* pType) override {
        return giveNumber(u"get_ValueType", u"ValueType", pType);
    }
    HRESULT STDMETHODCALLTYPE put_ValueType(LONG type) override {
        // The cast to int32_t selects the constructor that stores VT_I4, the one type giveNumber
        // accepts when the setting is read back.
        return this->keepValue(u"put_ValueType", u"ValueType", CComVariant(int32_t(type)));
    }
    HRESULT STDMETHODCALLTYPE get_Length(LONG* pLength) override {
        return giveNumber(u"get_Length", u"Length", pLength);
    }
    HRESULT STDMETHODCALLTYPE put_Length(LONG length) override {
        return this->keepValue(u"put_Length", u"Length", CComVariant(int32_t(length)));
    }

protected:
    // Reads a numeric setting and answers 0 when it is unset or of another type. For example,
    // put_Length(20) stores VT_I4 20 and get_Length gives 20, while a value "Length" set as the
    // string "20" reads as 0. No conversion is tried, and a wrong type is not reported as an
    // error.
    HRESULT giveNumber(const char16_t* member, const char16_t* name, LONG* out) {
        if (!out)
            return E_POINTER;
        const HRESULT scripted = this->script_.enter(member);
        if (FAILED(scripted))
            return scripted;
        CComVariant number;
        *out = this->value(name, number) && number.vt == VT_I4 ? number.lVal : 0;
        return scripted;
    }
};

// The table alias comes from the second interface, IKZXDatabaseField; the rest is shared with
// parameter fields through FieldBase.
class Field : public FieldBase<IKZXField, IKZXDatabaseField> {
public:
    Field() : FieldBase(u"KZXField") {}

    HRESULT STDMETHODCALLTYPE get_TableAlias(BSTR* pAlias) override {
        return giveText(u"get_TableAlias", u"TableAlias", pAlias);
    }
    HRESULT STDMETHODCALLTYPE put_TableAlias(BSTR alias) override {
        return keepValue(u"put_TableAlias", u"TableAlias", textValue(alias));
    }
};

class ParameterField : public FieldBase<IKZXParameterField> {
public:
    ParameterField() : FieldBase(u"KZXParameterField") {
        // The collection starts empty and belongs to this parameter field alone. It goes through
        // IZxStandIn because that names one definite base from which to reach IUnknown.
        keep(u"DefaultValues", newObject(static_cast<IZxStandIn*>(new DefaultValues)));
    }

    // IKZXField is a base of IKZXParameterField and is not named in the list of interfaces given
    // to StandIn, so it is answered here. Without this, code that treats a parameter field as a
    // plain field would depend on the base class knowing that relationship. Other requests, and a
    // null ppv, go on to the base.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && riid == IID_IKZXField) {
            *ppv = static_cast<IKZXField*>(this);
            // By the COM rules the returned pointer carries a reference that the caller must
            // release.
            AddRef();
            return S_OK;
        }
        return FieldBase::QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE put_IsPromptable(VARIANT_BOOL promptable) override {
        // VARIANT_BOOL is a short, so passing it directly would store a VT_I2 number. The
        // comparison gives a bool, which is stored as VT_BOOL, and any nonzero input becomes
        // VARIANT_TRUE: both 1 and -1 are kept as -1.
        return keepValue(u"put_IsPromptable", u"IsPromptable", CComVariant(promptable != 0));
    }
    HRESULT STDMETHODCALLTYPE put_IsNullable(VARIANT_BOOL nullable) override {
        return keepValue(u"put_IsNullable", u"IsNullable", CComVariant(nullable != 0));
    }
    HRESULT STDMETHODCALLTYPE put_AllowsMultipleValues(VARIANT_BOOL multiple) override {
        return keepValue(u"put_AllowsMultipleValues", u"AllowsMultipleValues",
                         CComVariant(multiple != 0));
    }
    HRESULT STDMETHODCALLTYPE put_ValueKind(LONG kind) override {
        return keepValue(u"put_ValueKind", u"ValueKind", CComVariant(int32_t(kind)));
    }
    HRESULT STDMETHODCALLTYPE get_DefaultValues(IKZXDefaultValues** ppValues) override {
        return giveObject(u"get_DefaultValues", u"DefaultValues", ppValues);
    }
    // The cast fixes the stored type as VT_UNKNOWN whatever else the interface derives from. The
    // variant holds a reference on the object, not a copy of its value, so later changes to the
    // discrete value show here too. Null is accepted and stored as a null object.
    HRESULT STDMETHODCALLTYPE putref_MinimumValue(IKZXDiscreteValue* pValue) override {
        return keepValue(u"putref_MinimumValue", u"MinimumValue",
                         CComVariant(static_cast<IUnknown*>(pValue)));
    }
    // Kept independently of the minimum; the two are not compared.
    HRESULT STDMETHODCALLTYPE putref_MaximumValue(IKZXDiscreteValue* pValue) override {
        return keepValue(u"putref_MaximumValue", u"MaximumValue",
                         CComVariant(static_cast<IUnknown*>(pValue)));
    }
    HRESULT STDMETHODCALLTYPE put_EditMask(BSTR mask) override {
        return keepValue(u"put_EditMask", u"EditMask", textValue(mask));
    }
    HRESULT STDMETHODCALLTYPE put_AllowCustomCurrentValues(VARIANT_BOOL allow) override {
        return keepValue(u"put_AllowCustomCurrentValues", u"AllowCustomCurrentValues",
                         CComVariant(allow != 0));
    }
    // Sort order, sort method and display type are stored as plain numbers. They have no effect on
    // the order in which the DefaultValues collection returns its items.
    HRESULT STDMETHODCALLTYPE put_DefaultValueSortOrder(LONG order) override {
        return keepValue(u"put_DefaultValueSortOrder", u"DefaultValueSortOrder",
                         CComVariant(int32_t(order)));
    }
    HRESULT STDMETHODCALLTYPE put_DefaultValueSortMethod(LONG method) override {
        return keepValue(u"put_DefaultValueSortMethod", u"DefaultValueSortMethod",
                         CComVariant(int32_t(method)));
    }
    HRESULT STDMETHODCALLTYPE put_DefaultValueDisplayType(LONG displayType) override {
        return keepValue(u"put_DefaultValueDisplayType", u"DefaultValueDisplayType",
                         CComVariant(int32_t(displayType)));
    }
};

// The members of IKZXTable, and of IKZXProcedure and IKZXCommandTable where I derives from
// them.
template <class I>
class Table : public Described<I> {
public:
    // Every table gets its own empty field collection, so two tables never share fields.
    explicit Table(const char16_t* kind) : Described<I>(kind) {
        this->keep(u"Fields", newObject(static_cast<IZxStandIn*>(new Fields)));
        if constexpr (std::is_base_of_v<IKZXProcedure, I>)
            this->keep(u"ParameterFields",
                       newObject(static_cast<IZxStandIn*>(new ParameterFields)));
    }

    // Answers for the base interfaces of I, so that a command table can also be asked for as a
    // procedure or as a table. Each pointer is taken by a cast to the exact interface requested,
    // since the caller will use it as that type.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        void* found = nullptr;
        if (riid == IID_IKZXTable)
            found = static_cast<IKZXTable*>(this);
        // This must be decided at compile time: for a plain table the cast to IKZXProcedure would
        // not compile.
        if constexpr (std::is_base_of_v<IKZXProcedure, I>) {
            if (riid == IID_IKZXProcedure)
                found = static_cast<IKZXProcedure*>(this);
        }
        // Nothing is written or counted unless both the out pointer and a match are there; all
        // else is left to the base class, including its handling of a null ppv.
        if (ppv && found) {
            *ppv = found;
            this->AddRef();
            return S_OK;
        }
        return Described<I>::QueryInterface(riid, ppv);
    }

    HRESULT STDMETHODCALLTYPE get_Alias(BSTR* pAlias) override {
        return this->giveText(u"get_Alias", u"Alias", pAlias);
    }
    HRESULT STDMETHODCALLTYPE put_Alias(BSTR alias) override {
        return this->keepValue(u"put_Alias", u"Alias", textValue(alias));
    }
    HRESULT STDMETHODCALLTYPE get_QualifiedName(BSTR* pName) override {
        return this->giveText(u"get_QualifiedName", u"QualifiedName", pName);
    }
    HRESULT STDMETHODCALLTYPE put_QualifiedName(BSTR name) override {
        return this->keepValue(u"put_QualifiedName", u"QualifiedName", textValue(name));
    }
    // Unlike the field collections, no connection info is made by the constructor; it has to be
    // put with putref_ConnectionInfo or set as a value first.
    HRESULT STDMETHODCALLTYPE get_ConnectionInfo(IKZXConnectionInfo** ppInfo) override {
        return this->giveObject(u"get_ConnectionInfo", u"ConnectionInfo", ppInfo);
    }
    // Keeps a reference to the caller's object, so several tables can share one connection info
    // and all see a change made to it.
    HRESULT STDMETHODCALLTYPE putref_ConnectionInfo(IKZXConnectionInfo* pInfo) override {
        return this->keepValue(u"putref_ConnectionInfo", u"ConnectionInfo",
                               CComVariant(static_cast<IUnknown*>(pInfo)));
    }
    HRESULT STDMETHODCALLTYPE get_Fields(IKZXFields** ppFields) override {
        return this->giveObject(u"get_Fields", u"Fields", ppFields);
    }
};

// get_ParameterFields is overridden here and not in Table, because IKZXTable has no such member
// and the override would fail for the plain table.
class Procedure : public Table<IKZXProcedure> {
public:
    Procedure() : Table(u"KZXProcedure") {}
    HRESULT STDMETHODCALLTYPE get_ParameterFields(IKZXParameterFields** ppFields) override {
        return giveObject(u"get_ParameterFields", u"ParameterFields", ppFields);
    }
};

// Derives from Table and not from Procedure, so that the object implements IKZXCommandTable; that
// is why get_ParameterFields is written out again.
class CommandTable : public Table<IKZXCommandTable> {
public:
    CommandTable() : Table(u"KZXCommandTable") {}
    HRESULT STDMETHODCALLTYPE get_ParameterFields(IKZXParameterFields** ppFields) override {
        return giveObject(u"get_ParameterFields", u"ParameterFields", ppFields);
    }
    HRESULT STDMETHODCALLTYPE get_CommandText(BSTR* pText) override {
        return giveText(u"get_CommandText", u"CommandText", pText);
    }
    HRESULT STDMETHODCALLTYPE put_CommandText(BSTR text) override {
        return keepValue(u"put_CommandText", u"CommandText", textValue(text));
    }
};

} // namespace

// As with the other creators below, the object is returned without a reference added for the
// caller. Whoever receives it must AddRef it before use, as the class factory does.
IUnknown* CreateDataDefTable() {
    return static_cast<IZxStandIn*>(new Table<IKZXTable>(u"KZXTable"));
}

IUnknown* CreateDataDefProcedure() {
    return static_cast<IZxStandIn*>(new Procedure);
}

IUnknown* CreateDataDefCommandTable() {
    return static_cast<IZxStandIn*>(new CommandTable);
}

IUnknown* CreateDataDefField() {
    return static_cast<IZxStandIn*>(new Field);
}

IUnknown* CreateDataDefParameterField() {
    return static_cast<IZxStandIn*>(new ParameterField);
}

IUnknown* CreateDiscreteValue() {
    return static_cast<IZxStandIn*>(new DiscreteValue);
}

} // namespace zxstandin
