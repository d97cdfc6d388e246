# The Windows installer (NSIS): build/dist/zaqpop-<version>-setup.exe, made with every build of
# the program. installer.nsi says what it does.
find_program(ZAQPOP_MAKENSIS makensis REQUIRED)
set(ZAQPOP_DIST_DIR "${ZAQPOP_ROOT}/build/dist" CACHE PATH "Where the installer is written")
set(ZAQPOP_INSTALLER "${ZAQPOP_DIST_DIR}/zaqpop-${PROJECT_VERSION}-setup.exe")
add_custom_command(
  OUTPUT "${ZAQPOP_INSTALLER}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZAQPOP_DIST_DIR}"
  COMMAND "${ZAQPOP_MAKENSIS}" -V2 -NOCD "-DVERSION=${PROJECT_VERSION}"
          "-DPROGRAM=$<TARGET_FILE:zaqpop>" "-DICON=${ZAQPOP_GENERATED}/zaqpop.ico"
          "-DOUTFILE=${ZAQPOP_INSTALLER}" "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
  DEPENDS zaqpop "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
  COMMENT "Making the installer ${ZAQPOP_INSTALLER}"
  VERBATIM)
add_custom_target(zaqpop_installer ALL DEPENDS "${ZAQPOP_INSTALLER}")
