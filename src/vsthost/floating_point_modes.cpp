#include "vsthost/fault_guard.h"
#include "vsthost/floating_point_modes.h"

#if defined(__i386__)
#include <cpuid.h>
#endif

namespace ambrelink {

#if defined(__i386__)
namespace fault_guard_detail {
namespace {

bool askProcessorForSseUnit() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE) != 0;
}

}  // namespace

const bool processorHasSseUnit = askProcessorForSseUnit();

}  // namespace fault_guard_detail
#endif

bool faultGuardKeepsSseControl() { return fault_guard_detail::processorHasSseUnit; }

}  // namespace ambrelink
