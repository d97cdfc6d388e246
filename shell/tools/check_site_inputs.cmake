# Run by the build (cmake -P) before the site root is compressed into the program: the site root
# of the web build and every window icon must be there.
if(NOT IS_DIRECTORY "${WEB_DIR}")
  message(FATAL_ERROR "No site root at ${WEB_DIR}: build the front end first (make build-web).")
endif()
set(_missing_icons "")
foreach(_size IN ITEMS 16 24 32 48 64 128 256)
  if(NOT EXISTS "${ICON_DIR}/icon-${_size}.png")
    list(APPEND _missing_icons "icon-${_size}.png")
  endif()
endforeach()
if(_missing_icons)
  list(JOIN _missing_icons ", " _missing_icons)
  message(FATAL_ERROR "Window icons missing from ${ICON_DIR}: ${_missing_icons} "
                      "(make build-web draws them).")
endif()
