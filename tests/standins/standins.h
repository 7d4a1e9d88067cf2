// Stand-ins for the objects outside the engine that it calls: the report server (a session
// manager, its report-server session with or without the SDK interface, the current user) and
// the report model's data-definition objects (a connection information and property bags),
// the report server's client objects that the engine's session manager drives, and the
// data-definition tables, fields and joins.
// They live in the module zxstandins.so, registered by class id in the test's registry and
// created through CoCreateInstance, as the real ones are.
//
// Each answers IZxStandIn, through which a test scripts it: named values that its members give
// (and that its putters set), a scripted result for a member, and the number of calls of a
// member.
//   session manager  values "OrbitaneSession" (object), "OrbitaneToken" (text), "State" (bool),
//                    "MetaDataSession" (object)
//   report session   value "CurrentUser" (object; none: GetCurrentUserInfo gives S_OK and null)
//   current user     the stored values by their names ("DBUSER" ...; GetStoredValue of a name
//                    without one: DISP_E_BADINDEX); "UserName"
//   connection info  "Kind" (integer), "Attributes" (object), "UserID", "Password" (text)
//   property bag     its items by name, in the order first set
//   query definition the semantic layer's definition with its context (semanticlayer.cpp)
//   serializer       the semantic layer's serializer of definitions (by its own class id)
//   report server    reportserver.cpp; its repository repository.cpp; data-definition tables
//                    datadeftables.cpp; fields and joins datadefjoins.cpp
// A scripted failure is returned with the out argument untouched; a scripted success code other
// than S_OK is returned after the member's normal work.
//
// The module's control (CLSID_ZxStandInModule, one object) scripts the classes as a whole: a
// result set there for "Kind.member" answers every object of that kind that has none of its
// own, a value "Kind.name" likewise, and "Kind.Create" fails the creation by class id. Every
// call of every stand-in is written to the module's call log as "Kind.member(detail)"; its
// value "CallLog" gives the log, one line per call, and setting the value "Reset" forgets
// every class-wide script and the log.
#ifndef ZX_TESTS_STANDINS_H
#define ZX_TESTS_STANDINS_H

#include "qeguids.h"
#include "win/oaidl.h"

#include <string>

struct IZxStandIn : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetResult(const char16_t* member, HRESULT result) = 0;
    // VT_EMPTY removes the value.
    virtual HRESULT STDMETHODCALLTYPE SetValue(const char16_t* name, const VARIANT* value) = 0;
    // DISP_E_BADINDEX when there is none.
    virtual HRESULT STDMETHODCALLTYPE GetValue(const char16_t* name, VARIANT* value) = 0;
    virtual LONG STDMETHODCALLTYPE CallCount(const char16_t* member) = 0;

protected:
    ~IZxStandIn() = default;
};
ZX_DECLARE_IID(IZxStandIn, "BC536C3B-A0AD-4DDC-8E54-EE25F7EAEF24")

// The stand-ins' own classes; the connection information and the property bag are registered
// under the data-definition classes (CLSID_KZXConnectionInfo, CLSID_DataDefPropertyBag).
inline constexpr CLSID CLSID_ZxStandInSessionManager =
    zx::makeGuid("C2128FB9-9AB5-404A-ABFE-E869A839959B");
inline constexpr CLSID CLSID_ZxStandInOrbitaneSession =
    zx::makeGuid("0E5F9018-72AB-4F9C-AB7B-BFE7B7DFDDD4");
// A report-server session without the SDK interface.
inline constexpr CLSID CLSID_ZxStandInPlainOrbitaneSession =
    zx::makeGuid("B04FCD46-97FB-49A8-9E46-E30A485F1EED");
inline constexpr CLSID CLSID_ZxStandInUserInfo =
    zx::makeGuid("1028AEB7-9677-45B0-95EF-47A97DBBFA3D");
inline constexpr CLSID CLSID_ZxStandInQueryDefinition =
    zx::makeGuid("9338E7F9-E474-430D-8540-85149D8760C9");
// The report server's repository: its metadata session and a view (repository.cpp).
inline constexpr CLSID CLSID_ZxStandInMetaDataSession =
    zx::makeGuid("C757ED50-1796-443F-BD6F-1CCD6495EAB8");
inline constexpr CLSID CLSID_ZxStandInOmnivarView =
    zx::makeGuid("28DCE735-838A-40B8-A1A7-37660A571254");
inline constexpr CLSID CLSID_ZxStandInModule = zx::makeGuid("D874341D-8ACC-48A4-916D-575B00D8055E");
inline constexpr CLSID CLSID_ZxStandInLogonTokenMgr =
    zx::makeGuid("56D6C7E8-3BE8-41E3-AC7F-5CF6B8E3E210");
// The data-definition objects a client makes and hands to the engine.
inline constexpr CLSID CLSID_ZxStandInDataDefDatabaseField =
    zx::makeGuid("D8B1492E-372B-41C3-96CB-DEE32A807F4C");
inline constexpr CLSID CLSID_ZxStandInDataDefMultiTableField =
    zx::makeGuid("14FD1674-8BE8-4AEB-989D-0635B52A198D");
inline constexpr CLSID CLSID_ZxStandInDataDefTableList =
    zx::makeGuid("14B06BA1-3A42-409A-B1EE-25C3FFE0C52D");
inline constexpr CLSID CLSID_ZxStandInDataDefFilter =
    zx::makeGuid("57C1A3EB-3B7A-4196-938A-11520DE19B20");

#endif
