// Classes the stand-in's COM runtime makes without looking in the registry,
// as the platform's own DirectShow classes are always there. Internal to the
// stand-in.
#pragma once

#include <windows.h>

namespace compat_builtin {

// If `clsid` is a built-in class, queries its class object for riid into
// *ppv, sets `result` and returns true.
bool classObject(REFCLSID clsid, REFIID riid, void** ppv, HRESULT& result);

}  // namespace compat_builtin
