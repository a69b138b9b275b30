# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package.sh). Installed:
#   games/ossuvane
#   lib/games/ossuvane/ossuvane-window (started by games/ossuvane for the runs with a window)
#   lib/games/ossuvane/libossuvane_video_encoder.so
#   share/applications/com.braxo.Ossuvane.desktop
#   share/metainfo/com.braxo.Ossuvane.metainfo.xml
#   share/icons/hicolor/{48x48,128x128,256x256}/apps/com.braxo.Ossuvane.png
#   share/icons/hicolor/scalable/apps/com.braxo.Ossuvane.svg
#   share/man/man6/ossuvane.6.gz
#   share/doc/ossuvane/copyright, share/doc/ossuvane/changelog.gz
# The icon is drawn as an SVG (data/linux); the PNG sizes are rasterised from
# it at build time with rsvg-convert (librsvg2-bin). Without that tool only
# the scalable icon is installed.
include(GNUInstallDirs)

set(OSSUVANE_APP_ID com.braxo.Ossuvane)
set(OSSUVANE_RELEASE_DATE 2026-12-18)  # of PROJECT_VERSION; also in the metainfo's releases
set(linux_data ${CMAKE_SOURCE_DIR}/data/linux)

# Debian's places for a game (see OSSUVANE_INSTALL_GAMEDIR): the package's
# section is games. The encoder is no library of the system's, so its folder
# is not one ldconfig reads and the package runs no ldconfig. The window
# program goes beside it.
install(TARGETS ossuvane RUNTIME DESTINATION ${OSSUVANE_INSTALL_GAMEDIR})
install(TARGETS ossuvane-window RUNTIME DESTINATION ${OSSUVANE_INSTALL_MODULEDIR})
# The video encoder, loaded by --export-video alone (src/video/module.cpp).
install(TARGETS ossuvane_video_encoder LIBRARY DESTINATION ${OSSUVANE_INSTALL_MODULEDIR})
install(FILES ${linux_data}/${OSSUVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_data}/${OSSUVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${linux_data}/${OSSUVANE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the changelog are installed compressed, as Debian
# wants them; gzip -n keeps no name or time, so the same text gives the same bytes.
configure_file(${linux_data}/ossuvane.6.in ${CMAKE_BINARY_DIR}/ossuvane.6 @ONLY)
configure_file(${linux_data}/changelog ${CMAKE_BINARY_DIR}/changelog COPYONLY)
find_program(GZIP gzip REQUIRED)
set(compressed_docs)
foreach(doc ossuvane.6 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
    COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/${doc}
    DEPENDS ${CMAKE_BINARY_DIR}/${doc}
    COMMENT "Compressing ${doc}")
  list(APPEND compressed_docs ${CMAKE_BINARY_DIR}/${doc}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
install(FILES ${CMAKE_BINARY_DIR}/ossuvane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/ossuvane)
install(FILES ${linux_data}/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})

find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icon_files)
  foreach(size 48 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${OSSUVANE_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${linux_data}/${OSSUVANE_APP_ID}.svg
      DEPENDS ${linux_data}/${OSSUVANE_APP_ID}.svg
      COMMENT "Icon ${size}x${size}")
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${icon_files})
else()
  message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()

# The Debian package: its dependencies come from the shared libraries the
# executables link (dpkg-shlibdeps reads both programs), and the OpenGL and EGL libraries SDL
# loads at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ossuvane)
set(CPACK_PACKAGE_VENDOR BRAXO)
set(CPACK_PACKAGE_CONTACT "BRAXO <games@braxo.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "first-person action game: steal the heart of a giant machine")
# Wrapped under 80 columns; CPack indents each line for the control file.
set(CPACK_PACKAGE_DESCRIPTION "Board the colossard, a giant striding machine, break its armour, free its
heart and carry it out, across four levels. Everything on screen is drawn
from the game's state every frame and every sound is synthesised.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://braxo.com/ossuvane/)
set(CPACK_STRIP_FILES ON)
include(CPack)
