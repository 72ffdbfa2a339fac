# Embeds a file into the program as bytes: ${target} gets a source that defines
# `extern "C" const unsigned char <symbol>[]` and `extern "C" const std::size_t <symbol>_size`
# (the bytes are pulled in by the assembler, so large fonts cost no compile time). Shared by the main build
# and the fuzz project.
function(orvl_embed target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp")
  file(WRITE "${out}.in" "#include <cstddef>\n"
    "__asm__(\".section .rodata\\n.balign 16\\n.global ${symbol}\\n${symbol}:\\n"
    ".incbin \\\"${abs}\\\"\\n${symbol}_end:\\n.byte 0\\n.previous\");\n"
    "extern \"C\" const unsigned char ${symbol}[];\n"
    "extern \"C\" const unsigned char ${symbol}_end[];\n"
    "extern \"C\" const std::size_t ${symbol}_size;\n"
    "const std::size_t ${symbol}_size = static_cast<std::size_t>(${symbol}_end - ${symbol});\n")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
