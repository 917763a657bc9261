# With KORVAT_SANITIZE every target is built with ASan and UBSan, and any report aborts.
# With KORVAT_FUZZ (clang only) every target is instrumented for libFuzzer and built with ASan and
# UBSan; the fuzz programs themselves link libFuzzer's main (fuzz/CMakeLists.txt).
# KORVAT_SANITIZE_UNSIGNED (clang only, opt-in) adds the unsigned-integer-overflow check, which is
# no undefined behaviour: it finds wrap-around that was not meant. The cipher's words wrap on
# purpose and are marked so that this check stays quiet there (KORVAT_WRAPS in src/core/cipher).
option(KORVAT_SANITIZE_UNSIGNED "Also report unsigned wrap-around (clang; with KORVAT_SANITIZE or KORVAT_FUZZ)" OFF)

if(KORVAT_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KORVAT_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=address,undefined)
elseif(KORVAT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(KORVAT_SANITIZE_UNSIGNED AND (KORVAT_FUZZ OR KORVAT_SANITIZE))
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KORVAT_SANITIZE_UNSIGNED needs clang")
    endif()
    add_compile_options(-fsanitize=unsigned-integer-overflow,unsigned-shift-base
                        -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/unsigned-wrap-ignorelist.txt)
    add_link_options(-fsanitize=unsigned-integer-overflow,unsigned-shift-base)
endif()
