/*
 * Checks the platform layer's COM-style pieces against the layout and behavior a host relies on. A
 * string carries a four-byte byte count just before its text and a zero unit after it. A VARIANT
 * is sixteen bytes, and VariantClear frees only what its tag owns. A holder frees its old value on
 * move assignment, and the interlocked calls return the value after the change.
 */
#include "platform/com.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/holders.h"

namespace {

TEST(BstrTest, LengthPrefixHoldsTheByteLength) {
  BSTR b = SysAllocString(u"niño");
  ASSERT_NE(b, nullptr);
  std::uint32_t prefix;
  // The prefix sits in the four bytes before the returned pointer, and memcpy reads it without
  // assuming alignment. Four UTF-16 units give 8 bytes.
  std::memcpy(&prefix, reinterpret_cast<unsigned char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 8u);
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_EQ(SysStringByteLen(b), 8u);
  EXPECT_EQ(b[4], 0);  // terminator after the text
  SysFreeString(b);
}

TEST(BstrTest, AllocLenKeepsEmbeddedZeros) {
  const OLECHAR text[] = {u'a', 0, u'b', 0, u'c'};
  BSTR b = SysAllocStringLen(text, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 5u);
  // memcmp over all ten bytes shows that the zeros inside the text were copied rather than taken
  // as its end.
  EXPECT_EQ(std::memcmp(b, text, sizeof text), 0);
  EXPECT_EQ(b[5], 0);
  SysFreeString(b);
}

TEST(BstrTest, NullAndEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);  // harmless

  // A null source with a length still allocates that many units; the first unit reads as zero.
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 3u);
  EXPECT_EQ(zeroed[0], 0);
  SysFreeString(zeroed);

  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(VariantTest, SixteenBytes) { EXPECT_EQ(sizeof(VARIANT), 16u); }

// Counts references so the test can see VariantClear release exactly one.
class CountingUnknown : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  // Release never deletes because the object lives on the stack, so only the count shows what
  // VariantClear did.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  int refs = 1;
};

TEST(VariantTest, ClearReleasesWhatTheTagSays) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"x");  // freed by VariantClear (ASan checks)
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(v.bstrVal, nullptr);

  CountingUnknown unknown;
  v.vt = VT_UNKNOWN;
  v.punkVal = &unknown;
  VariantClear(&v);
  // refs starts at 1, so 0 means VariantClear called Release exactly once and never AddRef.
  EXPECT_EQ(unknown.refs, 0);
  EXPECT_EQ(v.vt, VT_EMPTY);

  // A tag that owns nothing releases nothing.
  v.vt = VT_I4;
  v.lVal = 7;
  VariantClear(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(HolderTest, MoveReleasesTheOldValue) {
  platform::BstrHolder a(SysAllocString(u"a"));
  platform::BstrHolder b(SysAllocString(u"b"));
  a = std::move(b);  // the old "a" must be freed (ASan would report a leak)
  EXPECT_EQ(a.get()[0], u'b');
  EXPECT_EQ(b.get(), nullptr);
}

TEST(InterlockedTest, ReturnsTheNewValue) {
  volatile LONG n = 0;
  EXPECT_EQ(InterlockedIncrement(&n), 1);
  EXPECT_EQ(InterlockedIncrement(&n), 2);
  EXPECT_EQ(InterlockedDecrement(&n), 1);
}

}  // namespace
