# macOS (untested): the game as ossuvane.app,
#   ossuvane.app/Contents/Info.plist
#   ossuvane.app/Contents/MacOS/ossuvane
#   ossuvane.app/Contents/Resources/ (the icon, once an .icns is made from data/linux's SVG)
# with SDL2, libepoxy and libpng from Homebrew or MacPorts.
configure_file(${CMAKE_SOURCE_DIR}/data/macos/Info.plist.in ${CMAKE_BINARY_DIR}/Info.plist @ONLY)
set_target_properties(ossuvane PROPERTIES MACOSX_BUNDLE ON OUTPUT_NAME ossuvane
  MACOSX_BUNDLE_INFO_PLIST ${CMAKE_BINARY_DIR}/Info.plist)
install(TARGETS ossuvane BUNDLE DESTINATION .)
