/*
 * Returns the folders named by the ORVL_FAKES_DIR and ORVL_FAKE_ADB_SDK_DIR compile-time
 * definitions.
 */
#include "orvl/testing/fakes.hpp"

namespace orvl::testing {

std::filesystem::path fakes_dir() { return ORVL_FAKES_DIR; }
std::filesystem::path fake_adb_sdk_dir() { return ORVL_FAKE_ADB_SDK_DIR; }

}  // namespace orvl::testing
