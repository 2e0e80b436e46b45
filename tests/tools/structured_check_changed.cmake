# Runs the structured form with the checker armed over CHECK on a copy of the image whose byte
# at OFFSET (decimal) is BYTE (decimal): the routines were generated from the unchanged image,
# the checker's interpreter runs the changed one, so the check of the routine at DIVERGES must
# report a divergence.
file(MAKE_DIRECTORY ${WORK})
set(changed ${WORK}/changed.sms)
file(COPY_FILE ${IMAGE} ${changed})
math(EXPR octal_hi "${BYTE} / 64")
math(EXPR octal_mid "(${BYTE} / 8) % 8")
math(EXPR octal_lo "${BYTE} % 8")
execute_process(
  COMMAND sh -c "printf '\\${octal_hi}${octal_mid}${octal_lo}' | dd of='${changed}' bs=1 seek=${OFFSET} conv=notrunc status=none"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not change the byte at ${OFFSET}")
endif()
file(READ ${changed} got OFFSET ${OFFSET} LIMIT 1 HEX)
math(EXPR want "${BYTE}" OUTPUT_FORMAT HEXADECIMAL)
string(TOLOWER "${want}" want)
if(NOT "0x${got}" STREQUAL "${want}")
  message(FATAL_ERROR "the byte at ${OFFSET} is 0x${got}, not ${want}")
endif()
execute_process(COMMAND ${EMULATOR} ${HEADLESS} --structured --unvalidated --frames ${FRAMES} --input demo
                        --check ${CHECK} ${changed}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT err MATCHES "\\[diff\\] ${DIVERGES} DIVERGES")
  message(FATAL_ERROR "no divergence of ${DIVERGES} reported (exit ${rc}):\n${out}\n${err}")
endif()
message(STATUS "the check of ${DIVERGES} diverges on the changed image")
