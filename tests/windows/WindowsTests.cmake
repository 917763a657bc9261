# Windows-only checks, run from the build machine: the Windows korvat-cli under Wine against the
# Linux build's korvat-cli (KORVAT_LINUX_CLI) on the sample and on a generated 100,000-record table,
# the user's decimal symbol from the Wine registry, Chinese and 0x5C-trail-byte names, and an
# argument the ANSI code page cannot represent.
add_executable(korvat-voucher-table ${CMAKE_CURRENT_LIST_DIR}/make_voucher_table.cpp)
target_link_libraries(korvat-voucher-table PRIVATE korvat-test-support)
korvat_warnings(korvat-voucher-table)

set(KORVAT_LINUX_CLI "" CACHE FILEPATH "korvat-cli of the Linux build, whose output the Windows one must match")
if(KORVAT_LINUX_CLI AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 korvatWineRun)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 korvatWinePrefix)
    add_test(NAME windows-cli-end-to-end
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cli-end-to-end.sh ${korvatWineRun} ${korvatWinePrefix}
                $<TARGET_FILE:korvat-cli> $<TARGET_FILE:korvat-voucher-table> ${KORVAT_LINUX_CLI}
                ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/cli-end-to-end)
    # It changes the prefix's user settings (decimal symbol, short date) while it runs.
    set_tests_properties(windows-cli-end-to-end PROPERTIES RUN_SERIAL TRUE LABELS windows TIMEOUT 900)
    if(KORVAT_GUI)
        add_test(NAME windows-desktop-end-to-end
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop-end-to-end.sh ${korvatWineRun} ${korvatWinePrefix}
                    $<TARGET_FILE:korvat> ${KORVAT_LINUX_CLI} ${PROJECT_SOURCE_DIR}
                    ${CMAKE_CURRENT_BINARY_DIR}/desktop-end-to-end)
        set_tests_properties(windows-desktop-end-to-end PROPERTIES LABELS windows TIMEOUT 600)
    endif()
else()
    message(STATUS "KORVAT_LINUX_CLI not set: the Windows korvat-cli is not compared with the Linux one")
endif()

# The platform tests set the user's decimal symbol of the shared Wine prefix for a moment: nothing
# else may convert numbers meanwhile.
set_tests_properties(test-core-platform PROPERTIES RUN_SERIAL TRUE)
