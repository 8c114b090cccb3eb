// Calls one slot of a host-declared interface and reports, besides the
// slot's answer, how far the call left the stack pointer from where it was.
//
// On 32-bit Windows every method removes its own arguments: a slot that
// takes other arguments than the caller passed leaves the stack moved by
// the difference. There the arguments are laid out as the declared
// parameter types say and pushed by a few lines of assembly that keep the
// stack pointer before the call, compare it afterwards and restore it, so
// a wrong slot is reported instead of corrupting the test's own frame.
// Beyond the arguments lie zero words, so a slot that reads more arguments
// than it was given reads zeros rather than whatever the stack held.
// Elsewhere (64-bit Windows, the native build) the caller cleans up and the
// call is made directly; a wrong slot shows in its answers only.
#pragma once

#include "host_interfaces.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace host_abi {

template <typename Result> struct Outcome {
    Result result;
    // Bytes the stack pointer was left away from where it was before the
    // arguments went on: 0 for a slot that took what it was given.
    int32_t stackMoved;
};

template <typename Function> struct SlotSignature;
template <typename Result, typename... Parameters>
struct SlotSignature<Result(STDMETHODCALLTYPE*)(void*, Parameters...)> {
    using ResultType = Result;
    using ParameterTuple = std::tuple<Parameters...>;
};

#if defined(__i386__)
// Pushes `count` words (the first one last, so that it lies lowest), calls
// `function`, stores in `moved` how far the stack pointer ended up from
// where it was before the pushes, restores it, and returns EAX.
extern "C" uint32_t hostAbiPushWordsAndCall(const void* function, const uint32_t* words, uint32_t count,
                                            int32_t* moved);

// The arguments as the stack holds them, each rounded up to whole words.
struct ArgumentWords {
    uint32_t words[32] = {};
    uint32_t count = 0;

    template <typename Value> void append(const Value& value) {
        static_assert(sizeof(Value) <= sizeof words, "an argument too large for the stack check");
        constexpr uint32_t needed = (sizeof(Value) + 3) / 4;
        if (count + needed > 32) std::abort();
        std::memcpy(words + count, &value, sizeof(Value));
        count += needed;
    }
};
#endif

// Calls `slot` of `face` with the arguments converted to the slot's
// declared parameter types.
template <typename Slots, typename Function, typename... Arguments>
Outcome<typename SlotSignature<Function>::ResultType> call(Face<Slots>* face, Function Slots::*slot,
                                                             Arguments&&... arguments) {
    using Signature = SlotSignature<Function>;
    using Result = typename Signature::ResultType;
    static_assert(sizeof(Result) == 4, "every slot answers in 32 bits");
    const Function function = face->slots->*slot;
    const typename Signature::ParameterTuple typed{std::forward<Arguments>(arguments)...};
#if defined(__i386__)
    ArgumentWords laidOut;
    laidOut.append(static_cast<void*>(face));
    std::apply([&](const auto&... each) { (laidOut.append(each), ...); }, typed);
    int32_t moved = 0;
    const uint32_t answer =
        hostAbiPushWordsAndCall(reinterpret_cast<const void*>(function), laidOut.words, laidOut.count, &moved);
    Result result;
    std::memcpy(&result, &answer, sizeof result);
    return {result, moved};
#else
    const Result result = std::apply([&](const auto&... each) { return function(face, each...); }, typed);
    return {result, 0};
#endif
}

// Whether the stack check means anything in this build.
constexpr bool calleeRemovesArguments() {
#if defined(__i386__)
    return true;
#else
    return false;
#endif
}

}  // namespace host_abi
