# Code signing for test and demo builds: certificates made once per build folder with openssl
# and files signed with osslsigncode, so the signature check reads real embedded signatures.
#
#   publisher  "Volux Test Publisher", the key the test deployment pins
#   stranger   "Volux Test Stranger", a signer no deployment lists
#   impostor   "Volux Test Publisher" again, on a key of its own
#
# Sets VOLUX_TEST_PUBLISHER_NAME and VOLUX_TEST_PUBLISHER_KEY (the SHA-256 of the publisher's
# DER public key, as the check computes it) and defines volux_signed_copy().

find_program(VOLUX_OPENSSL openssl)
find_program(VOLUX_OSSLSIGNCODE osslsigncode)
if(NOT VOLUX_OPENSSL OR NOT VOLUX_OSSLSIGNCODE)
  message(FATAL_ERROR "Test signing needs openssl and osslsigncode (scripts/setup.sh installs them)")
endif()

set(VOLUX_TEST_SIGNING_DIR ${CMAKE_BINARY_DIR}/test-signing)
set(VOLUX_TEST_PUBLISHER_NAME "Volux Test Publisher")
file(MAKE_DIRECTORY ${VOLUX_TEST_SIGNING_DIR})

function(_volux_test_certificate name common_name)
  set(stem ${VOLUX_TEST_SIGNING_DIR}/${name})
  if(EXISTS ${stem}.pem AND EXISTS ${stem}.key)
    return()
  endif()
  execute_process(
    COMMAND ${VOLUX_OPENSSL} req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
            -subj "/CN=${common_name}" -addext "extendedKeyUsage=codeSigning"
            -keyout ${stem}.key -out ${stem}.pem
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    file(REMOVE ${stem}.key ${stem}.pem)
    message(FATAL_ERROR "openssl could not make the test certificate ${name}: ${errors}")
  endif()
endfunction()

_volux_test_certificate(publisher "${VOLUX_TEST_PUBLISHER_NAME}")
_volux_test_certificate(stranger "Volux Test Stranger")
_volux_test_certificate(impostor "${VOLUX_TEST_PUBLISHER_NAME}")

execute_process(
  COMMAND ${VOLUX_OPENSSL} x509 -in ${VOLUX_TEST_SIGNING_DIR}/publisher.pem -pubkey -noout
  COMMAND ${VOLUX_OPENSSL} pkey -pubin -outform DER
  COMMAND ${VOLUX_OPENSSL} dgst -sha256 -r
  OUTPUT_VARIABLE key_digest RESULT_VARIABLE result)
string(REGEX MATCH "^[0-9a-f]+" VOLUX_TEST_PUBLISHER_KEY "${key_digest}")
string(LENGTH "${VOLUX_TEST_PUBLISHER_KEY}" key_length)
if(NOT result EQUAL 0 OR NOT key_length EQUAL 64)
  message(FATAL_ERROR "openssl could not hash the test publisher's key")
endif()

# volux_signed_copy(<output> <input> <signer> [DEPENDS ...]): a rule that writes <output>, the
# <input> file signed by the named test certificate; <input> may be a target's file.
function(volux_signed_copy output input signer)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEPENDS")
  set(stem ${VOLUX_TEST_SIGNING_DIR}/${signer})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${output}
    COMMAND ${VOLUX_OSSLSIGNCODE} sign -certs ${stem}.pem -key ${stem}.key -h sha256 -n "Volux test"
            -in ${input} -out ${output}
    DEPENDS ${arg_DEPENDS} ${stem}.pem
    COMMENT "Signing ${output} as the test ${signer}"
    VERBATIM)
endfunction()
