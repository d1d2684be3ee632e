# The Windows installer, made on the build machine by NSIS from our own
# script (packaging/windows/NSIS.template.in), and the signing of the program
# and then of the installer when the maker gives a certificate.
if(NOT TARGET zendrik-quarv)
  return()
endif()
install(TARGETS zendrik-quarv RUNTIME DESTINATION .)

set(CPACK_GENERATOR NSIS)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
set(CPACK_ZQ_ICON ${CMAKE_BINARY_DIR}/src/window/win32/zendrik-quarv.ico)

include(${CMAKE_CURRENT_LIST_DIR}/packaging_signing.cmake)
