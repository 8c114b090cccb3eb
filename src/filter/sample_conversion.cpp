// Chooses the form of the sample conversions once, from what the processor
// can do (the widest it has), and hands each call to it.
#include "filter/sample_conversion_forms.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace ambrelink {
namespace {

bool processorHasSse2() {
#if defined(__x86_64__)
    return true;  // part of the 64-bit instruction set
#elif defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) != 0;
#else
    return false;
#endif
}

// AVX needs the system's consent as well: it must save the wide registers
// when it switches threads (OSXSAVE set, and the SSE and AVX state enabled
// in XCR0), or their upper halves would not survive a thread switch.
bool processorHasAvx() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_AVX) || !(ecx & bit_OSXSAVE)) return false;
    unsigned int enabledLow = 0, enabledHigh = 0;
    asm("xgetbv" : "=a"(enabledLow), "=d"(enabledHigh) : "c"(0));
    return (enabledLow & 0x6) == 0x6;
#else
    return false;
#endif
}

}  // namespace

const SampleConversions& plainConversions() { return conversion_forms::plain; }

const SampleConversions* sse2Conversions() {
    static const bool available = processorHasSse2();
    return available ? &conversion_forms::sse2 : nullptr;
}

const SampleConversions* avxConversions() {
    static const bool available = processorHasAvx();
    return available ? &conversion_forms::avx : nullptr;
}

const SampleConversions& activeConversions() {
    static const SampleConversions& active = avxConversions()   ? *avxConversions()
                                             : sse2Conversions() ? *sse2Conversions()
                                                                 : plainConversions();
    return active;
}

void floatStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    activeConversions().floatStereoToChannels(frames, left, right, count);
}
void channelsToFloatStereo(uint8_t* frames, const float* left, const float* right, int32_t count) {
    activeConversions().channelsToFloatStereo(frames, left, right, count);
}
void floatMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    activeConversions().floatMonoToChannels(frames, left, right, count);
}
void channelsToFloatMono(uint8_t* frames, const float* left, const float* right, int32_t count) {
    activeConversions().channelsToFloatMono(frames, left, right, count);
}
void pcmStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    activeConversions().pcmStereoToChannels(frames, left, right, count);
}
void channelsToPcmStereo(uint8_t* frames, const float* left, const float* right, int32_t count) {
    activeConversions().channelsToPcmStereo(frames, left, right, count);
}
void pcmMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    activeConversions().pcmMonoToChannels(frames, left, right, count);
}
void channelsToPcmMono(uint8_t* frames, const float* left, const float* right, int32_t count) {
    activeConversions().channelsToPcmMono(frames, left, right, count);
}

}  // namespace ambrelink
