#pragma once
// Which characters belong to the one before them: combining marks, joiners, variation selectors, skin-tone
// modifiers and emoji tag characters. They are drawn from the face of their base character, and a run of
// them forms one cluster with it.

namespace orvl::platform::text {

bool attaches_to_previous(char32_t c);

}  // namespace orvl::platform::text
