// zxqe.h: what a client outside the engine's source tree includes to use the query engine
// zxqe.so: the engine's interfaces with their ids, the type library's enumerations, the platform
// types and functions they are used with (COM activation, BSTR, VARIANT, SAFEARRAY, dates and
// decimals, error information, UTF-8 texts; libzxplatform.so), and the types of the module's entry points for
// a host that loads the module itself. The build gathers these headers into one include folder
// (include/ of the build folder); a client compiles with that folder on its include path and
// links libzxplatform.so. It does not link the engine: it loads zxqe.so at run time.
//
// Creating the engine's objects
//   A host calls CoInitializeEx on each thread that uses the engine. Either it registers the
//   module ("regsvr32 zxqe.so", or the module's own DllRegisterServer) and creates the session
//   by its ProgID "QueryEngine.QESession.13" (CLSIDFromProgID) or by CLSID_QESession through
//   CoCreateInstance; or it loads zxqe.so itself (dlopen), finds the exported "DllGetClassObject"
//   (of type LPFNGETCLASSOBJECT) and asks it for the class's IClassFactory, whose CreateInstance
//   makes the object. Every other object of the engine comes from the session. The exported
//   "DllCanUnloadNow" (LPFNCANUNLOADNOW) answers S_OK once no object and no class-factory lock of
//   the module is alive, S_FALSE before.
//
// Drivers and their search path
//   Each connection reads its data through a driver module. Driver modules are named in their
//   Windows form, lower case with ".dll": a connection's DatabaseDLL is "zxdb_sqlite.dll" for the
//   file zxdb_sqlite.so, and the session's lists of installed drivers name them so too. A name
//   holding a folder or ".." is refused. The session properties "DLL Search Path" (folders
//   separated by ";", each of which may name environment variables as %NAME%; empty: the folder
//   of the host program, then that of the engine), "Temp Path", "ThreadSafe Mode", "Runtime
//   Location" and "Record Pool Size" are read when a connection's driver instance is made, which
//   is when its DatabaseDLL is set: set them on the session before that; a later change reaches
//   only the connections that set their driver afterwards.
//
// The values a rowset's columns deliver
//   IQERowsetColumn::get_Value gives each value in the VARTYPE of its field's value type
//   (QEValueTypeEnum), VT_EMPTY or VT_NULL for a null value:
//     QEInt8sValue VT_I1, QEInt8uValue VT_UI1, QEInt16sValue VT_I2, QEInt16uValue VT_UI2,
//     QEInt32sValue VT_I4, QEInt32uValue VT_UI4, QENumberValue VT_R8, QECurrencyValue VT_CY,
//     QEBooleanValue VT_BOOL, QEStringValue and QEMemoValue VT_BSTR, QEBlobValue
//     VT_ARRAY | VT_UI1, and QEDecimalValue, QEInt64sValue and QEInt64uValue VT_DECIMAL: 64-bit
//     integers come as decimals (scale 0), never as VT_I8 or VT_UI8; VariantChangeType turns a
//     decimal into VT_R8 or VT_BSTR.
//   QEDateValue, QETimeValue and QEDatetimeValue come as VT_DATE (an OLE date: days since
//   1899-12-30, the time of day as the fraction), with the years of the registry setting
//   "NumberOfYearToShift" added; or, where a driver hands its own date-time on, as a VT_DECIMAL
//   that carries it unconverted: its scale and sign are 0, Hi32 holds the Julian day number,
//   Mid32 the seconds of the day and Lo32 the nanoseconds; its OLE date is
//   Hi32 - 2415018 + Mid32 / 86400.0. A client tells the two apart by the VARTYPE.
//   Text values lose their trailing white space unless the registry setting
//   "TrimTrailingSpace" is "No" (README, "Registry settings").
//
// Arguments
//   A BSTR argument is made with SysAllocString and freed by the caller; a BSTR, VARIANT or
//   interface that a method hands out belongs to the caller (SysFreeString, VariantClear,
//   Release). An optional VARIANT argument is passed as missing as automation callers pass it: a
//   VARIANT of type VT_ERROR whose scode is DISP_E_PARAMNOTFOUND (VT_EMPTY is read the same
//   way). Other optional arguments have no missing form: pass their default, the enumeration's
//   member ending in "_Default" (0) where there is one. A failed call leaves an error object
//   with the engine's message on the thread: GetErrorInfo (IErrorInfo::GetDescription), or the
//   session's Errors.
#ifndef ZXQE_ZXQE_H
#define ZXQE_ZXQE_H

// The platform: COM activation and apartments, OLE Automation values, error information, and
// the conversions between the UTF-16 of BSTRs and UTF-8.
#include "win/errorinfo.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/utf.h"

// The ids and the enumerations.
#include "qeguids.h"
#include "qetypelibenums.h"

// The interfaces.
#include "idatadeffields.h"
#include "idatadefpropertybag.h"
#include "ikzxconnectioninfo.h"
#include "ikzxorbitanesdksession.h"
#include "ikzxorbitaneserver.h"
#include "ikzxorbitanesessionmanager.h"
#include "ikzxorbitaneuserinfo.h"
#include "ikzxquerydefinition.h"
#include "ikzxquerytrimmer.h"
#include "ikzxtable.h"
#include "iqebase.h"
#include "iqeclientbindinginfo.h"
#include "iqeconnection.h"
#include "iqeconnectionevents.h"
#include "iqeconnections.h"
#include "iqedatabasefield.h"
#include "iqeerror.h"
#include "iqeerrors.h"
#include "iqeexplorer.h"
#include "iqeexplorernode.h"
#include "iqeexplorernodes.h"
#include "iqeexpressionfield.h"
#include "iqefetchtableoptions.h"
#include "iqefield.h"
#include "iqefields.h"
#include "iqeforeignkeyinfo.h"
#include "iqeforeignkeyinfoitems.h"
#include "iqeindex.h"
#include "iqeindexes.h"
#include "iqejoinnode.h"
#include "iqelink.h"
#include "iqelinknode.h"
#include "iqelinks.h"
#include "iqelocalechangeresult.h"
#include "iqeobjects.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "iqepersist.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqequeryinfo.h"
#include "iqequerymodifications.h"
#include "iqequeryoptions.h"
#include "iqerangeinfonode.h"
#include "iqerangeinfonodes.h"
#include "iqerangevalue.h"
#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumnevents.h"
#include "iqerowsetcolumns.h"
#include "iqerowsetevents.h"
#include "iqerowsethierarchy.h"
#include "iqerowsets.h"
#include "iqeserverfunction.h"
#include "iqeserverfunctionargument.h"
#include "iqeserverfunctionarguments.h"
#include "iqeserverfunctioncategories.h"
#include "iqeserverfunctioncategory.h"
#include "iqeserverfunctions.h"
#include "iqesession.h"
#include "iqesession2.h"
#include "iqesessionloader.h"
#include "iqesessionloadercallback.h"
#include "iqesessionsaver.h"
#include "iqesortfield.h"
#include "iqesortfields.h"
#include "iqesummaryfield.h"
#include "iqetable.h"
#include "iqetables.h"
#include "iqetopninfo.h"
#include "iqetopninfos.h"
#include "iqetypemappingitem.h"
#include "iqetypemappingitems.h"
#include "iqeutil.h"

#endif
