# The Windows installer (NSIS): build/dist/zaqpop-<version>-setup.exe, made with every build of
# the program. installer.nsi says what it does.
#
# Authenticode: zaqpop.exe, the uninstaller and the installer are signed by
# tools/windows/sign.sh when the publisher gives a code-signing certificate in the environment
# (ZAQPOP_SIGN_CERT and the rest, listed there); without one they stay unsigned and the build
# says so. The signing settings are read when each file is made, never stored in the build tree.
find_program(ZAQPOP_MAKENSIS makensis REQUIRED)
find_program(ZAQPOP_NODE node REQUIRED)
set(ZAQPOP_DIST_DIR "${ZAQPOP_ROOT}/build/dist" CACHE PATH "Where the installer is written")
set(ZAQPOP_INSTALLER "${ZAQPOP_DIST_DIR}/zaqpop-${PROJECT_VERSION}-setup.exe")
set(ZAQPOP_SIGN "${ZAQPOP_ROOT}/tools/windows/sign.sh")
set(ZAQPOP_WELCOME_BITMAP "${ZAQPOP_GENERATED}/installer-welcome.bmp")

# The publisher's site (from the publisher file the shell's build read), for the signature's and
# the uninstall entry's address.
string(JSON ZAQPOP_SITE_ORIGIN GET "${ZAQPOP_PUBLISHER_JSON}" siteOrigin)
# Both end up in the command lines makensis runs for signing: plain text only.
if(NOT ZAQPOP_SITE_ORIGIN MATCHES "^https://[A-Za-z0-9.:-]+$")
  message(FATAL_ERROR "installer: siteOrigin '${ZAQPOP_SITE_ORIGIN}' is not an HTTPS origin")
endif()
if(ZAQPOP_SIGN MATCHES "[\"$`\\\\]")
  message(FATAL_ERROR "installer: the source folder's path holds a quote, $, ` or \\")
endif()

# The program is signed as soon as it is linked; a failed signing removes it (the build's rules
# delete a file whose step failed), so an unsigned copy never passes for a signed one.
add_custom_command(TARGET zaqpop POST_BUILD
  COMMAND "${ZAQPOP_SIGN}" "$<TARGET_FILE:zaqpop>" "zaqpop" "${ZAQPOP_SITE_ORIGIN}"
  VERBATIM)

add_custom_command(
  OUTPUT "${ZAQPOP_WELCOME_BITMAP}"
  COMMAND "${ZAQPOP_NODE}" "${ZAQPOP_ROOT}/tools/windows/welcome-bitmap.mjs"
          "${ZAQPOP_ICON_DIR}/icon-128.png" "${ZAQPOP_WELCOME_BITMAP}"
  DEPENDS "${ZAQPOP_ROOT}/tools/windows/welcome-bitmap.mjs" "${ZAQPOP_ICON_DIR}/icon-128.png"
  COMMENT "Drawing the installer's welcome picture"
  VERBATIM)

add_custom_command(
  OUTPUT "${ZAQPOP_INSTALLER}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZAQPOP_DIST_DIR}"
  COMMAND "${ZAQPOP_MAKENSIS}" -V2 -NOCD "-DVERSION=${PROJECT_VERSION}"
          "-DPROGRAM=$<TARGET_FILE:zaqpop>" "-DICON=${ZAQPOP_GENERATED}/zaqpop.ico"
          "-DWELCOME_BITMAP=${ZAQPOP_WELCOME_BITMAP}" "-DSITE=${ZAQPOP_SITE_ORIGIN}"
          "-DSIGN=${ZAQPOP_SIGN}" "-DOUTFILE=${ZAQPOP_INSTALLER}"
          "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
  DEPENDS zaqpop "${CMAKE_CURRENT_LIST_DIR}/installer.nsi" "${ZAQPOP_WELCOME_BITMAP}"
          "${ZAQPOP_SIGN}"
  COMMENT "Making the installer ${ZAQPOP_INSTALLER}"
  VERBATIM)
add_custom_target(zaqpop_installer ALL DEPENDS "${ZAQPOP_INSTALLER}")
