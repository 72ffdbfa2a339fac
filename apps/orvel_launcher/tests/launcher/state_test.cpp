#include "launcher/state.hpp"

#include <gtest/gtest.h>

#include "catalog/endpoints.hpp"
#include "launcher_fixture.hpp"

namespace orvl::launcher::testing {
namespace {

TEST(LauncherStateTest, FreshStateHasItsStartValues) {
  fakes::FakeRegistration env;
  env.unset_env("ORVL_CATALOG_URL");
  const ImageHandle frame{0, 602, 1268}, phone{1, 240, 505}, banner{2, 1440, 216};
  const LauncherState state = new_launcher_state(frame, phone, banner);
  EXPECT_EQ(state.current_version, "0.3.0");
  EXPECT_EQ(state.catalog_url, catalog::kDefaultCatalogUrl);
  EXPECT_FALSE(state.apps.empty());  // the built-in catalog
  EXPECT_FALSE(state.wizard || state.uninstall_app_id || state.prompt_device || state.device || state.mirror_serial);
  EXPECT_TRUE(state.progress.empty());
  EXPECT_FLOAT_EQ(state.split_ratio, 0.66f);
  EXPECT_FALSE(state.standalone || state.mirror_running);
  EXPECT_EQ(state.frame_textures.at("pixel_10").index, 0u);
  EXPECT_EQ(state.thumbnails.at("dev.orvl.mirel").index, 2u);
  EXPECT_EQ(state.phone_image->index, 1u);
  EXPECT_EQ(state.requested_frames, TextSet{"pixel_10"});
}

TEST(LauncherStateTest, MissingPicturesLeaveTheMapsEmptyButTheBuiltInFrameIsStillNeverFetched) {
  fakes::FakeRegistration env;
  const LauncherState state = new_launcher_state(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(state.frame_textures.empty());
  EXPECT_TRUE(state.thumbnails.empty());
  EXPECT_EQ(state.requested_frames, TextSet{"pixel_10"});
  EXPECT_FALSE(device_frame_texture(state));
}

TEST(LauncherStateTest, EmptyCatalogVariableGivesAnEmptyAddress) {
  fakes::FakeRegistration env;
  env.set_env("ORVL_CATALOG_URL", "");
  EXPECT_EQ(new_launcher_state(std::nullopt, std::nullopt, std::nullopt).catalog_url, "");
}

}  // namespace
}  // namespace orvl::launcher::testing
