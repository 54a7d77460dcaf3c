# Runs at install time (see install(CODE) in packaging/CMakeLists.txt): the
# install prefix is only known then, and an entry's Exec names the installed
# client by its full path, so that it starts even where the bin folder of a
# user-level install is not on the session's PATH.
#
# In: VX_TEMPLATE (the entry with @VX_CLIENT_PATH@), VX_FILE_NAME, VX_BINDIR
# and VX_DATADIR (as GNUInstallDirs gives them), VX_WORK_DIR (where the
# entry is written first), and VX_DESTINATION: "applications" (the menu
# entries of the data folder) or "autostart" (below).
#
# The autostart entry goes where desktops look for it: for an install under
# the user's home (and not staged through DESTDIR, as a package build is)
# into $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), otherwise
# into /etc/xdg/autostart.

# GNUInstallDirs folders may be given relative to the prefix or absolute.
foreach(dir IN ITEMS VX_BINDIR VX_DATADIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(VX_CLIENT_PATH "${VX_BINDIR}/vellumox-sync")

if(VX_DESTINATION STREQUAL "applications")
  set(destination "${VX_DATADIR}/applications")
elseif(VX_DESTINATION STREQUAL "autostart")
  set(destination "/etc/xdg/autostart")
  set(home "$ENV{HOME}")
  if("$ENV{DESTDIR}" STREQUAL "" AND home)
    set(prefix "${CMAKE_INSTALL_PREFIX}")
    foreach(path IN ITEMS home prefix)
      if(EXISTS "${${path}}")
        file(REAL_PATH "${${path}}" ${path})
      endif()
    endforeach()
    cmake_path(IS_PREFIX home "${prefix}" NORMALIZE under_home)
    if(under_home)
      if(DEFINED ENV{XDG_CONFIG_HOME} AND IS_ABSOLUTE "$ENV{XDG_CONFIG_HOME}")
        set(destination "$ENV{XDG_CONFIG_HOME}/autostart")
      else()
        set(destination "$ENV{HOME}/.config/autostart")
      endif()
    endif()
  endif()
else()
  message(FATAL_ERROR "install_desktop_entry: unknown destination '${VX_DESTINATION}'")
endif()

configure_file("${VX_TEMPLATE}" "${VX_WORK_DIR}/${VX_FILE_NAME}" @ONLY)
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${VX_WORK_DIR}/${VX_FILE_NAME}")
