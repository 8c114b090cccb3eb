#pragma once
#include "windows.h"

// What DllRegisterServer answers when a class could not be registered.
#define SELFREG_E_CLASS ((HRESULT)0x80040201L)
