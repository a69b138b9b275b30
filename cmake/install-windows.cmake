# What the Windows build installs: the game and the DLLs it loads beside it
# (scripts/package-windows.sh zips that folder and makes the installer).
install(TARGETS ossuvane RUNTIME DESTINATION .)
foreach(dll SDL2.dll libepoxy-0.dll libpng16.dll)
  install(FILES ${OSSUVANE_WINDOWS_DEPS}/bin/${dll} DESTINATION .)
endforeach()
# std::thread's runtime of the posix-threads MinGW (libgcc and libstdc++ are linked in).
install(FILES /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll DESTINATION .)
