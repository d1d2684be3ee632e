# Run by CPack once the program is staged: signs it before NSIS packs it.
include(${CMAKE_CURRENT_LIST_DIR}/sign_files.cmake)
zq_sign("${CPACK_TEMPORARY_DIRECTORY}/zendrik-quarv.exe" "${CPACK_PACKAGE_INSTALL_DIRECTORY}")
