#pragma once
// A small catalog for the launcher tests: one app with both builds and digests, one with a Windows build
// only and no digest, one with an Android build only and no package name.

#include <vector>

#include "common/records.hpp"

namespace orvl::launcher::testing {

inline AppRecord mirel_record() {
  AppRecord r;
  r.id = "dev.orvl.mirel";
  r.name = "Mirel";
  r.latest_version = "1.4.0";
  r.logo_url = "https://pics/mirel-logo.png";
  r.thumbnail_url = "https://pics/mirel-thumb.png";
  r.workspace_crate = "mirel";
  r.windows = PlatformArtifact{"https://dl/mirel.exe", "1.3.9", 100, "aa11", std::nullopt};
  r.android = PlatformArtifact{"https://dl/mirel.apk", "1.4.0", 50, "bb22", "dev.orvl.mirel.android"};
  return r;
}

inline AppRecord pc_only_record() {
  AppRecord r;
  r.id = "dev.example.pc";
  r.name = "PcOnly";
  r.latest_version = "2.0";
  r.windows = PlatformArtifact{"https://dl/pc.exe", "2.0", 10, std::nullopt, std::nullopt};
  return r;
}

inline AppRecord apk_only_record() {
  AppRecord r;
  r.id = "dev.example.apk";
  r.name = "ApkOnly";
  r.latest_version = "3.0";
  r.logo_url = "https://pics/apk-logo.png";
  r.android = PlatformArtifact{"https://dl/apk.apk", "3.0", 10, std::nullopt, std::nullopt};
  return r;
}

inline std::vector<AppRecord> sample_catalog() { return {mirel_record(), pc_only_record(), apk_only_record()}; }

inline AndroidDevice usable_phone(std::string serial = "SER123", std::optional<std::string> model = "Pixel 8") {
  return AndroidDevice{std::move(serial), "device", std::move(model), std::nullopt};
}

}  // namespace orvl::launcher::testing
