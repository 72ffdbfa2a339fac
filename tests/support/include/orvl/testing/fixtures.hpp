#pragma once
// Where a test finds the project's files and what it reads them with. The folders are fixed when the build
// is configured (ORVL_SOURCE_DIR, ORVL_TESTDATA_DIR and ORVL_BINARY_DIR are defined for every target that
// links the test support), so a test reads only from inside the project and writes only into the build.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvl::testing {

// The project's checkout.
inline std::filesystem::path source_dir() { return ORVL_SOURCE_DIR; }
// tests/data: the images and other files from elsewhere that the tests compare against.
inline std::filesystem::path testdata_dir() { return ORVL_TESTDATA_DIR; }
// The build folder, where tests leave what a person may want to look at after a failure.
inline std::filesystem::path build_dir() { return ORVL_BINARY_DIR; }

// The whole file; throws std::runtime_error naming the path when it cannot be read, so a missing fixture
// fails the test that needs it with a clear message.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

}  // namespace orvl::testing
