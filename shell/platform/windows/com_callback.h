// A COM object of one handler interface whose Invoke runs a C++ function: the way the WebView2
// runtime calls us back. Reference counted as COM asks; nothing thrown leaves Invoke.
#pragma once

#include <windows.h>
// After windows.h.
#include <unknwn.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

namespace zaqpop::windows {

template <class Interface, class... Args>
class Callback final : public Interface {
 public:
  using Body = std::function<HRESULT(Args...)>;

  // A new object holding one reference, which the caller hands on or releases.
  static Callback* make(const GUID& iid, Body body) { return new Callback(iid, std::move(body)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(asked, IID_IUnknown) || IsEqualGUID(asked, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return body_(args...);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "zaqpop: a WebView2 callback failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "zaqpop: a WebView2 callback failed\n");
    }
    return S_OK;
  }

 private:
  Callback(const GUID& iid, Body body) : iid_(iid), body_(std::move(body)) {}
  ~Callback() = default;

  GUID iid_;
  Body body_;
  std::atomic<ULONG> references_{1};
};

// Holds one reference to a COM object and releases it.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* adopted) : pointer_(adopted) {}
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr& operator=(ComPtr other) {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() {
    if (pointer_) pointer_->Release();
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For out parameters: drops what it held.
  T** put() {
    *this = ComPtr();
    return &pointer_;
  }
  // Another interface of the same object, or empty.
  template <class U>
  ComPtr<U> as(const GUID& iid) const {
    ComPtr<U> other;
    if (pointer_) pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace zaqpop::windows
