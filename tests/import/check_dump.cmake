# Runs datelens-dump on a calendar for a fixed range and compares its rows with
# the expected file; also checks that an unreadable file fails with a message.
execute_process(COMMAND ${DUMP} --from 2026-12-01 --to 2027-02-28 ${ICS}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "datelens-dump failed (${rc}): ${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sample_dump.actual "${out}")
  message(FATAL_ERROR "rows differ from ${EXPECTED}; got ${CMAKE_CURRENT_BINARY_DIR}/sample_dump.actual:\n${out}")
endif()
execute_process(COMMAND ${DUMP} ${ICS}.does-not-exist
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "could not be opened")
  message(FATAL_ERROR "an unreadable file must fail with a message (${rc}): ${err}")
endif()
