#pragma once
// The key of a laid-out text that every TextDraw owns is the text engine's own record.

#include "orvl_gpu/text/text_engine.hpp"
