/*
 * Lays out the scrolling catalog page: it picks a centred card column, draws one card per listed
 * app at a fixed pitch, then the bridge card, and gives the scroll area the content's bottom.
 * Every y is shifted up by the scroll offset.
 */
#include "screens/catalog_body.hpp"

#include <algorithm>
#include <cmath>

#include "catalog/database.hpp"
#include "screens/bridge_card.hpp"
#include "screens/catalog_card.hpp"
#include "screens/screen_kit.hpp"

namespace orvl::screens {

// At scale 1 an area 1000 wide leaves room 948, so width is capped at 720, x is area.x + 140 and
// right is x + 702; narrow areas keep 320 and a 26 s margin. A NaN width falls back to 720 s.
CatalogColumn catalog_column(Rect area, float scale) {
  const float s = scale;
  const float room = area.w - 52 * s;
  const float width = std::isnan(room) ? 720 * s : std::max(std::min(room, 720 * s), 320 * s);
  const float x = area.x + std::max((area.w - width) / 2.0f, 26 * s);
  return {x, width, x + width - 18 * s};
}

void draw_catalog_body(ui::Ui& ui, Rect area, launcher::LauncherState& state,
                       const std::optional<ui::BrandTextures>& brand, launcher::ActionList& actions) {
  const float s = ui.scale;
  const float o = ui::begin_scroll_area(ui, "launcher_body_scroll", area);
  const CatalogColumn column = catalog_column(area, s);
  ui::draw_text(ui, column.x, area.y + 24 * s - o, "RELEASES & APPLICATIONS", text_style(ui.theme.text_dim, 11, 600));

  // The records are copied out first: a card may change the state (its menu) while the list is walked.
  std::vector<AppRecord> listed = state.apps;
  // Card indices, which feed the widget ids, count only the records left after this.
  catalog::drop_reserved_records(listed);

  float top = area.y + kFirstCardTop * s - o;
  for (std::size_t i = 0; i < listed.size(); ++i, top += kCardPitch * s)
    draw_catalog_card(ui, column, top, i, listed[i], state, brand, actions);

  const float bottom = draw_bridge_card(ui, column, top, state, actions);
  // The content ends 26 s below the bridge card.
  ui::end_scroll_area(ui, "launcher_body_scroll", bottom + 26 * s);
}

}  // namespace orvl::screens
