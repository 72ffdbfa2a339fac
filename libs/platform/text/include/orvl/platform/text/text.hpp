#pragma once
// The text shaping and layout layer: font database, layout buffers, glyph rasteriser.
#include "orvl/platform/text/buffer.hpp"
#include "orvl/platform/text/font_system.hpp"
#include "orvl/platform/text/glyph_cache.hpp"
#include "orvl/platform/text/shown_text.hpp"
#include "orvl/platform/text/types.hpp"
