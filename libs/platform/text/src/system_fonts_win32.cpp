// Windows has no fontconfig, and the fonts folder is not read yet: the faces the program adds (its embedded
// fonts) serve every text, and no character is looked for among the system's fonts.
#include "font_system_impl.hpp"

namespace orvl::platform::text {

struct SystemCoverage {};

bool system_fonts_available() { return false; }

bool FontSystem::Impl::system_may_have(char32_t) { return false; }

std::optional<FontId> FontSystem::Impl::match_system(const Attrs&, std::optional<char32_t>) { return std::nullopt; }

}  // namespace orvl::platform::text
