# Run by CPack once the installer is made: signs it.
include(${CMAKE_CURRENT_LIST_DIR}/sign_files.cmake)
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  zq_sign("${file}" "${CPACK_PACKAGE_INSTALL_DIRECTORY} installer")
endforeach()
