# The Debian package "vellumox-sync" (cpack -G DEB, see scripts/package.sh):
# the client and autostart components of packaging/CMakeLists.txt installed
# below /usr, with the runtime dependencies that dpkg-shlibdeps derives from
# the libraries the program links. Install rules may follow this file: CPack
# reads them when it runs.
set(VX_PACKAGE_MAINTAINER "Vellumox Sync maintainers <maintainers@vellumox.example>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")
set(VX_PACKAGE_REVISION 1)
set(VX_PACKAGE_VERSION "${PROJECT_VERSION}-${VX_PACKAGE_REVISION}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumox-sync)
set(CPACK_PACKAGE_VENDOR "Vellumox")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop sync client for the Vellumox file store")
set(CPACK_PACKAGE_DESCRIPTION [=[
Vellumox Sync keeps one local folder in step with the files of a user's
account on the Vellumox web service: local edits are uploaded, remote
changes are downloaded, files changed on both sides leave a conflict copy,
and remote deletions land in a trash folder inside the sync folder.

It lives in the desktop's notification area (StatusNotifierItem) and
starts at login; the sign-in is kept in the Secret Service.]=])

# Installs are staged through DESTDIR, so the autostart entry's absolute
# destination stays inside the package (see install_desktop_entry.cmake);
# the package's prefix is then the build's CMAKE_INSTALL_PREFIX, which the
# preset "package" sets to /usr.
set(CPACK_SET_DESTDIR ON)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Package: CMAKE_INSTALL_PREFIX is ${CMAKE_INSTALL_PREFIX}; "
                 "a Debian package wants /usr (cmake --preset package)")
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client autostart)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME vellumox-sync)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VX_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sign-in lives in a Secret Service; folders and web pages open with
# xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The autostart entry in /etc is the administrator's to change: dpkg keeps
# such a change across upgrades.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/packaging/conffiles")

include(CPack)
