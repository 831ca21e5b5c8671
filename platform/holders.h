// Owning holders for BSTR and VARIANT. Copying is deleted; moving releases
// whatever the destination held before taking the new value.
#ifndef VORUREZE_PLATFORM_HOLDERS_H_
#define VORUREZE_PLATFORM_HOLDERS_H_

#include "platform/com.h"

namespace platform {

class BstrHolder {
 public:
  explicit BstrHolder(BSTR b = nullptr) : b_(b) {}
  BstrHolder(const BstrHolder&) = delete;
  BstrHolder& operator=(const BstrHolder&) = delete;
  BstrHolder(BstrHolder&& o) noexcept : b_(o.release()) {}
  BstrHolder& operator=(BstrHolder&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~BstrHolder() { reset(); }

  BSTR get() const { return b_; }
  // Frees the old string with SysFreeString and takes `b`.
  void reset(BSTR b = nullptr) {
    if (b_ != b) SysFreeString(b_);
    b_ = b;
  }
  // Caller now owns the string.
  BSTR release() {
    BSTR b = b_;
    b_ = nullptr;
    return b;
  }

 private:
  BSTR b_;
};

class VariantHolder {
 public:
  VariantHolder() { VariantInit(&v_); }
  VariantHolder(const VariantHolder&) = delete;
  VariantHolder& operator=(const VariantHolder&) = delete;
  ~VariantHolder() { VariantClear(&v_); }

  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARIANT* operator->() { return &v_; }

 private:
  VARIANT v_;
};

}  // namespace platform

#endif  // VORUREZE_PLATFORM_HOLDERS_H_
