# Signing of the Windows program and then of its installer (packaging/
# windows/sign.sh). The certificate, its password file and the time-stamp
# server may be given here or in the environment at packaging time; the
# password itself only in the environment (ZQ_SIGN_PASSWORD), so that it is
# never written into the build folder.
set(ZQ_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 certificate that signs the program and the installer")
set(ZQ_SIGN_PASSWORD_FILE "" CACHE FILEPATH "A file holding the certificate's password")
set(ZQ_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures")
if(DEFINED ZQ_SIGN_PASSWORD)
  unset(ZQ_SIGN_PASSWORD CACHE)
  message(FATAL_ERROR "ZQ_SIGN_PASSWORD is not taken as a CMake variable, which would keep it "
                      "in the cache: set it in the environment or give ZQ_SIGN_PASSWORD_FILE.")
endif()

find_program(ZQ_OSSLSIGNCODE NAMES osslsigncode)
set(CPACK_ZQ_SIGN_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/sign.sh)
set(CPACK_ZQ_OSSLSIGNCODE "${ZQ_OSSLSIGNCODE}")
set(CPACK_ZQ_SIGN_PKCS12 "${ZQ_SIGN_PKCS12}")
set(CPACK_ZQ_SIGN_PASSWORD_FILE "${ZQ_SIGN_PASSWORD_FILE}")
set(CPACK_ZQ_SIGN_TIMESTAMP_URL "${ZQ_SIGN_TIMESTAMP_URL}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/sign_program.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/sign_installer.cmake)
