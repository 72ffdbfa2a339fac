# Sources of the libraries the fuzz tree (fuzz/) builds again with clang, as absolute paths, read by this
# folder's cmake/*.cmake and by the fuzz tree.
set(ORVL_GPU_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/src)

# Picture decoders: DEFLATE, PNG, JPEG, GIF, BMP and the signature dispatch. Every source in src/image/
# belongs to the library, so a new decoder only has to drop its file there.
file(GLOB ORVL_GPU_IMAGE_SOURCES CONFIGURE_DEPENDS ${ORVL_GPU_SOURCE_DIR}/image/*.cpp)

# Text layout, the glyph atlas and the embedded fonts.
set(ORVL_GPU_TEXT_SOURCES ${ORVL_GPU_SOURCE_DIR}/text/text_engine.cpp ${ORVL_GPU_SOURCE_DIR}/text/embedded_fonts.cpp
                          ${ORVL_GPU_SOURCE_DIR}/glyphs/glyph_atlas.cpp)

# The eight embedded faces: each is the symbol orvl_font_<name> of the file assets/fonts/<file>.ttf
# (embedded_fonts.cpp names the symbols).
set(ORVL_EMBEDDED_FONTS inter_regular:Inter-Regular inter_medium:Inter-Medium inter_semibold:Inter-SemiBold
    inter_italic:Inter-Italic inter_medium_italic:Inter-MediumItalic noto_sans_regular:NotoSans-Regular
    noto_sans_medium:NotoSans-Medium fira_mono_medium:FiraMono-Medium)
set(ORVL_EMBEDDED_FONTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts)
# Embeds the eight faces into a target (orvl_embed, cmake/embed.cmake, must be known).
function(orvl_embed_fonts target)
  foreach(font IN LISTS ORVL_EMBEDDED_FONTS)
    string(REPLACE ":" ";" pair ${font})
    list(GET pair 0 name)
    list(GET pair 1 file)
    orvl_embed(${target} orvl_font_${name} ${ORVL_EMBEDDED_FONTS_DIR}/${file}.ttf)
  endforeach()
endfunction()
