// Stand-in for the Windows headers in the native build. Declares only what
// the product calls; the implementations live in src/compat/src.
#pragma once

#include <type_traits>

#include "compat_base.h"
#include "compat_com.h"
#include "compat_module.h"
#include "compat_registry.h"
#include "compat_strings.h"
#include "compat_sync.h"
#include "compat_user.h"
