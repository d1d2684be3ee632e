# The Debian package of the Linux build: the host with its page extension in
# a private folder (the host looks for the extension beside its own
# executable), a command in /usr/bin, a desktop entry and the icon in the
# hicolor theme, made at build time from the Windows program's image.
if(NOT TARGET zendrik-quarv OR ZQ_SANITIZE)
  return()
endif()
set(zq_pkg_source ${PROJECT_SOURCE_DIR}/packaging/linux)
set(zq_pkg_build ${CMAKE_BINARY_DIR}/packaging)
set(zq_pkg_lib lib/zendrik-quarv)

install(TARGETS zendrik-quarv RUNTIME DESTINATION ${zq_pkg_lib})
install(TARGETS zq_web_extension LIBRARY DESTINATION ${zq_pkg_lib}/zendrik-quarv-web)
file(MAKE_DIRECTORY ${zq_pkg_build}/bin)
file(CREATE_LINK ../${zq_pkg_lib}/zendrik-quarv ${zq_pkg_build}/bin/zendrik-quarv SYMBOLIC)
install(FILES ${zq_pkg_build}/bin/zendrik-quarv DESTINATION bin)
install(FILES ${zq_pkg_source}/zendrik-quarv.desktop DESTINATION share/applications)
install(FILES ${zq_pkg_source}/copyright DESTINATION share/doc/zendrik-quarv)

# The icon at the theme's usual sizes.
find_program(ZQ_CONVERT NAMES convert REQUIRED)
set(zq_icon_sizes 16 24 32 48 64 128 256)
set(zq_icons)
foreach(size IN LISTS zq_icon_sizes)
  set(icon ${zq_pkg_build}/icons/${size}x${size}/apps/zendrik-quarv.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zq_pkg_build}/icons/${size}x${size}/apps
    COMMAND ${ZQ_CONVERT} ${PROJECT_SOURCE_DIR}/packaging/windows/icon.png -strip -resize
            ${size}x${size} PNG32:${icon}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/icon.png
    VERBATIM)
  list(APPEND zq_icons ${icon})
endforeach()

# The package's change log, compressed as Debian keeps it; the version of its
# newest entry is the project's.
string(TIMESTAMP zq_changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${zq_pkg_source}/changelog.in ${zq_pkg_build}/changelog @ONLY)
add_custom_command(
  OUTPUT ${zq_pkg_build}/changelog.gz
  COMMAND gzip -9nf -k ${zq_pkg_build}/changelog
  DEPENDS ${zq_pkg_build}/changelog
  VERBATIM)
add_custom_target(zq_package_files ALL DEPENDS ${zq_icons} ${zq_pkg_build}/changelog.gz)
install(DIRECTORY ${zq_pkg_build}/icons/ DESTINATION share/icons/hicolor)
install(FILES ${zq_pkg_build}/changelog.gz DESTINATION share/doc/zendrik-quarv)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZQ_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
    "One window showing the maker's hosted web application, with a bridge\n"
    "through which the page reaches local files, zip extraction, the file\n"
    "manager, the user's browser and a folder chooser.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
