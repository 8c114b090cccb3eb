# Warnings, the static runtime of the Windows build, and the sanitizers.

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-cast-function-type)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-non-virtual-dtor>)

if(WIN32)
    # No runtime DLLs beside the product: libgcc, libstdc++ and winpthread
    # are linked in, so the DLL imports only system libraries.
    add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 NOMINMAX)
    add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # FreeLibrary must really unload a library, as on Windows. GCC makes
    # inline variables "unique" symbols, and one of those pins a library in
    # memory for good.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

if(AMBRELINK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(AMBRELINK_FUZZ)
    if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "AMBRELINK_FUZZ needs clang on the native build (scripts/fuzz.sh sets it up)")
    endif()
    # Coverage feedback for libFuzzer in all the code a target runs; the
    # targets themselves link the fuzzer's own main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(AMBRELINK_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
    add_link_options(-fsanitize=thread)
endif()
