# The Linux packages of the program, made by `make package` into build/dist/:
#   zaqpop_<version>_amd64.deb              for players who install from a package (CPack DEB)
#   zaqpop-<version>-linux-x86_64.zip       the bare executable: what the updater installs into
#                                           a copy the player keeps in a folder of their own
# Included at the end of shell/CMakeLists.txt, after the program's target.

set(ZAQPOP_DIST_DIR "${ZAQPOP_ROOT}/build/dist" CACHE PATH "Where `make package` puts packages")
set(_packaging "${CMAKE_CURRENT_SOURCE_DIR}/packaging")

# Debian wants the changelog compressed, reproducibly (no name or time in the gzip header). The
# package is native (its version has no Debian revision), so the file is changelog.gz.
set(_changelog "${ZAQPOP_GENERATED}/changelog")
file(WRITE "${_changelog}"
     "zaqpop (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- zaqora <support@zaqora.example>  Thu, 01 Jan 2026 12:00:00 +0000\n")
find_program(ZAQPOP_GZIP gzip REQUIRED)
execute_process(COMMAND "${ZAQPOP_GZIP}" -9nf "${_changelog}" RESULT_VARIABLE _gzip_failed)
if(_gzip_failed)
  message(FATAL_ERROR "packaging: could not compress the changelog")
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Debian puts games in /usr/games, which is on the default PATH.
install(TARGETS zaqpop RUNTIME DESTINATION games)
install(FILES "${_packaging}/com.zaqora.zaqpop.desktop" DESTINATION share/applications)
foreach(_size IN ITEMS 16 24 32 48 64 128 256)
  install(FILES "${ZAQPOP_ICON_DIR}/icon-${_size}.png"
          DESTINATION "share/icons/hicolor/${_size}x${_size}/apps" RENAME zaqpop.png)
endforeach()
install(FILES "${_packaging}/copyright" "${_changelog}.gz" DESTINATION share/doc/zaqpop)

set(CPACK_PACKAGE_NAME zaqpop)
set(CPACK_PACKAGE_VENDOR zaqora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "zaqora <support@zaqora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual bubble shooter")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Aim a cannon at a field of coloured bubbles, bank shots off the walls and pop\n"
    "groups of three or more. An endless ladder of levels on a world map, a daily\n"
    "level, three looks, seasons and cosmetic rewards.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/cpack")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZAQPOP_SITE_ORIGIN}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# `make package`: the .deb through CPack, and the zip of the stripped executable.
set(_deb "zaqpop_${PROJECT_VERSION}_amd64.deb")
set(_zip "zaqpop-${PROJECT_VERSION}-linux-x86_64.zip")
set(_zip_stage "${CMAKE_CURRENT_BINARY_DIR}/zip-stage")
add_custom_target(zaqpop_packages
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZAQPOP_DIST_DIR}" "${_zip_stage}"
  COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CPACK_PACKAGE_DIRECTORY}/${_deb}" "${ZAQPOP_DIST_DIR}/"
  COMMAND "${CMAKE_STRIP}" -o "${_zip_stage}/zaqpop" "$<TARGET_FILE:zaqpop>"
  COMMAND "${CMAKE_COMMAND}" -E rm -f "${ZAQPOP_DIST_DIR}/${_zip}"
  COMMAND "${CMAKE_COMMAND}" -E chdir "${_zip_stage}"
          "${CMAKE_COMMAND}" -E tar cf "${ZAQPOP_DIST_DIR}/${_zip}" --format=zip zaqpop
  DEPENDS zaqpop
  COMMENT "Packaging zaqpop ${PROJECT_VERSION} into ${ZAQPOP_DIST_DIR}"
  VERBATIM)
