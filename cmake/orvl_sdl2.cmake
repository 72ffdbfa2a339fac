# SDL2, the window layer's base, as the one target orvl_sdl2: Debian's own build through pkg-config on
# Linux; on Windows the static build scripts/mingw-deps makes (video and events only), through its CMake
# package. The programs keep their own main(): SDL's Windows entry point (SDL2main) is not used.
if(NOT TARGET orvl_sdl2)
  add_library(orvl_sdl2 INTERFACE)
  if(WIN32)
    orvl_require_package(SDL2 CONFIG DEBIAN libsdl2-dev)
    target_link_libraries(orvl_sdl2 INTERFACE SDL2::SDL2-static)
    target_compile_definitions(orvl_sdl2 INTERFACE SDL_MAIN_HANDLED)
  else()
    orvl_require_modules(ORVL_SDL2 DEBIAN libsdl2-dev MODULES sdl2)
    target_link_libraries(orvl_sdl2 INTERFACE PkgConfig::ORVL_SDL2)
  endif()
endif()
