# What the package target ships: on Windows an installer made by NSIS, on
# Linux a Debian package. Both take their version from the project.
set(ZQ_PUBLISHER "Zendrik Quarv" CACHE STRING "The publisher named by the packages")
set(ZQ_MAINTAINER "Zendrik Quarv makers <packages@zendrikquarv.example>"
    CACHE STRING "The Debian package's maintainer")

set(CPACK_PACKAGE_NAME "zendrik-quarv")
set(CPACK_PACKAGE_VENDOR "${ZQ_PUBLISHER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop host for the Zendrik Quarv web application")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Zendrik Quarv")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_linux.cmake)
endif()

include(CPack)
