# zq_sign(FILE DESCRIPTION): signs FILE through sign.sh inside a CPack run.
# Settings from the build's configuration fill in what the environment does
# not give.
function(zq_sign file description)
  set(settings)
  foreach(name ZQ_SIGN_PKCS12 ZQ_SIGN_PASSWORD_FILE ZQ_SIGN_TIMESTAMP_URL)
    if("$ENV{${name}}" STREQUAL "" AND NOT "${CPACK_${name}}" STREQUAL "")
      list(APPEND settings "${name}=${CPACK_${name}}")
    endif()
  endforeach()
  if(CPACK_ZQ_OSSLSIGNCODE)
    list(APPEND settings "OSSLSIGNCODE=${CPACK_ZQ_OSSLSIGNCODE}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${settings} sh ${CPACK_ZQ_SIGN_SCRIPT} ${file}
                          ${description}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "signing ${file} failed")
  endif()
endfunction()
