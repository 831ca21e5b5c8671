// The host's service contract and the component's type-library identifiers.
//
// IRizIreService and IEnumDataExchangeType belong to the host: their
// identifiers and slot orders are fixed (note Clone, Next, Reset, Skip).
// server/vorureze.idl declares the same interfaces for the type library;
// both must agree slot for slot.
#ifndef VORUREZE_SERVICE_INTERFACES_H_
#define VORUREZE_SERVICE_INTERFACES_H_

#include "platform/com.h"

struct DATAEXCHANGETYPE {
  VARIANT* pvarInputType;
  VARIANT* pvarOutputType;
};

// {00000001-0000-0000-B018-41A14A5736CB}
inline constexpr IID IID_IEnumDataExchangeType = {
    0x00000001, 0x0000, 0x0000, {0xB0, 0x18, 0x41, 0xA1, 0x4A, 0x57, 0x36, 0xCB}};
// {00000002-0000-0000-B018-41A14A5736CB}
inline constexpr IID IID_IRizIreService = {
    0x00000002, 0x0000, 0x0000, {0xB0, 0x18, 0x41, 0xA1, 0x4A, 0x57, 0x36, 0xCB}};
// {ECC5F276-69AC-4EE2-8364-D084BB1C3E85}
inline constexpr CLSID CLSID_RizIreVorurezeObject = {
    0xECC5F276, 0x69AC, 0x4EE2, {0x83, 0x64, 0xD0, 0x84, 0xBB, 0x1C, 0x3E, 0x85}};
// {42C6594D-381A-4F8C-BE6E-796330E7859E}
inline constexpr GUID LIBID_VORUREZELib = {
    0x42C6594D, 0x381A, 0x4F8C, {0xBE, 0x6E, 0x79, 0x63, 0x30, 0xE7, 0x85, 0x9E}};

class IEnumDataExchangeType : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumDataExchangeType** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG ulCount, DATAEXCHANGETYPE** ppDataExchangeType,
                                         ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG ulCount) = 0;
};

class IRizIreService : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Init(ULONG dwOptions) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumDataExchangeType(IEnumDataExchangeType** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataExchangeTypeCount(LONG* plCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataExchangeType(LONG lIndex,
                                                        DATAEXCHANGETYPE** ppDataExchangeType) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeDataExchangeType(DATAEXCHANGETYPE* pDataExchangeType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Exchange(VARIANT* pvarInput, VARIANT* pvarOutput) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttribute(VARIANT* pvarKey, VARIANT* pvarData) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAttribute(VARIANT* pvarKey, VARIANT* pvarData) = 0;
};

#endif  // VORUREZE_SERVICE_INTERFACES_H_
