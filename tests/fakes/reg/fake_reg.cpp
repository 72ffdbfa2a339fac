// Stand-in for reg.exe: "add", "delete" and "query" against a registry kept as JSON in the file named by
// ORVL_FAKE_REGISTRY ({"<key>": {"<value name>": {"type": ..., "data": ...}}}; "" is the default value).
// Key names compare without regard to letter case, as in the real registry; a key exists when it was added
// itself or one of its subkeys was. Every call is logged (fake_call_log.hpp). Anything outside the forms
// below is refused with "ERROR: Invalid syntax." and exit code 1, so a malformed command shows in a test.
//
//   reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_EXPAND_SZ] [/d DATA] [/f]
//   reg delete KEY [/v NAME | /ve | /va] [/f]
//   reg query KEY [/v NAME | /ve]

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_call_log.hpp"

namespace {

using nlohmann::ordered_json;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool same_key(const std::string& a, const std::string& b) { return lower(a) == lower(b); }
bool below_key(const std::string& key, const std::string& parent) {
  return key.size() > parent.size() + 1 && same_key(key.substr(0, parent.size()), parent) &&
         key[parent.size()] == '\\';
}

int syntax_error() {
  std::cerr << "ERROR: Invalid syntax.\n";
  return 1;
}
int not_found() {
  std::cerr << "ERROR: The system was unable to find the specified registry key or value.\n";
  return 1;
}

struct Registry {
  std::filesystem::path file;
  ordered_json keys = ordered_json::object();

  bool load() {
    std::ifstream in(file, std::ios::binary);
    if (!in) return true;  // no file yet: an empty registry
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().empty()) return true;
    keys = ordered_json::parse(ss.str(), nullptr, false);
    return keys.is_object();
  }
  bool save() const {
    const std::filesystem::path temp = file.string() + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << keys.dump(2);
      if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    return !ec;
  }
  // The stored spelling of a key, when present itself.
  std::optional<std::string> find(const std::string& key) const {
    for (auto& [name, values] : keys.items()) {
      if (same_key(name, key)) return name;
    }
    return std::nullopt;
  }
  bool exists(const std::string& key) const {
    for (auto& [name, values] : keys.items()) {
      if (same_key(name, key) || below_key(name, key)) return true;
    }
    return false;
  }
};

struct Parsed {
  std::string key;
  std::optional<std::string> value;  // "" is the default value
  bool all_values = false;           // /va
  std::string type = "REG_SZ";
  std::optional<std::string> data;
  bool force = false;
};

std::optional<Parsed> parse(const std::vector<std::string>& args, bool allow_data) {
  if (args.size() < 2) return std::nullopt;
  Parsed p;
  p.key = args[1];
  const auto root = lower(p.key.substr(0, p.key.find('\\')));
  if (root != "hkcu" && root != "hklm" && root != "hkcr" && root != "hku" && root != "hkcc") return std::nullopt;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string opt = lower(args[i]);
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (opt == "/v") {
      auto v = next();
      if (!v || p.value) return std::nullopt;
      p.value = *v;
    } else if (opt == "/ve") {
      if (p.value) return std::nullopt;
      p.value = "";
    } else if (opt == "/va" && !allow_data) {
      p.all_values = true;
    } else if (opt == "/t" && allow_data) {
      auto t = next();
      if (!t) return std::nullopt;
      p.type = *t;
      if (p.type != "REG_SZ" && p.type != "REG_DWORD" && p.type != "REG_EXPAND_SZ") return std::nullopt;
    } else if (opt == "/d" && allow_data) {
      auto d = next();
      if (!d || p.data) return std::nullopt;
      p.data = *d;
    } else if (opt == "/f") {
      p.force = true;
    } else {
      return std::nullopt;
    }
  }
  return p;
}

int do_add(Registry& reg, const Parsed& p) {
  if (p.type == "REG_DWORD") {
    const std::string d = p.data.value_or("0");
    if (d.empty() || !std::all_of(d.begin(), d.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return syntax_error();
  }
  std::string name = reg.find(p.key).value_or(p.key);
  if (!reg.keys.contains(name)) reg.keys[name] = ordered_json::object();
  if (p.value) reg.keys[name][*p.value] = ordered_json{{"type", p.type}, {"data", p.data.value_or("")}};
  if (!reg.save()) return 1;
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int do_delete(Registry& reg, const Parsed& p) {
  if (p.value || p.all_values) {
    auto name = reg.find(p.key);
    if (!name) return not_found();
    auto& values = reg.keys[*name];
    if (p.all_values) {
      values = ordered_json::object();
    } else {
      if (!values.contains(*p.value)) return not_found();
      values.erase(*p.value);
    }
  } else {
    if (!reg.exists(p.key)) return not_found();
    ordered_json kept = ordered_json::object();
    for (auto& [name, values] : reg.keys.items()) {
      if (!same_key(name, p.key) && !below_key(name, p.key)) kept[name] = values;
    }
    reg.keys = kept;
  }
  if (!reg.save()) return 1;
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int do_query(const Registry& reg, const Parsed& p) {
  if (!reg.exists(p.key)) return not_found();
  auto name = reg.find(p.key);
  const ordered_json empty = ordered_json::object();
  const ordered_json& values = name ? reg.keys.at(*name) : empty;
  std::cout << "\n" << (name ? *name : p.key) << "\n";
  bool shown = false;
  for (auto& [value, entry] : values.items()) {
    if (p.value && *p.value != value) continue;
    shown = true;
    std::cout << "    " << (value.empty() ? "(Default)" : value) << "    " << entry["type"].get<std::string>() << "    "
              << entry["data"].get<std::string>() << "\n";
  }
  if (p.value && !shown) return not_found();
  if (!p.value) {
    for (auto& [sub, unused] : reg.keys.items()) {
      if (below_key(sub, p.key) && sub.find('\\', p.key.size() + 1) == std::string::npos) std::cout << "\n" << sub << "\n";
    }
  }
  std::cout << "\n";
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::string> args = orvl::fakes::arguments();
  orvl::fakes::log_call("reg", args);
  const std::optional<std::string> file = orvl::fakes::env("ORVL_FAKE_REGISTRY");
  if (!file || file->empty()) {
    std::cerr << "fake reg: ORVL_FAKE_REGISTRY is not set\n";
    return 1;
  }
  if (args.empty()) return syntax_error();
  Registry reg{*file};
  if (!reg.load()) {
    std::cerr << "fake reg: unreadable registry file\n";
    return 1;
  }
  const std::string op = lower(args[0]);
  if (op == "add") {
    auto p = parse(args, true);
    return p ? do_add(reg, *p) : syntax_error();
  }
  if (op == "delete") {
    auto p = parse(args, false);
    if (!p || !p->force) return syntax_error();  // without /f the real one would stop and ask
    return do_delete(reg, *p);
  }
  if (op == "query") {
    auto p = parse(args, false);
    if (!p || p->all_values || p->force) return syntax_error();
    return do_query(reg, *p);
  }
  return syntax_error();
}
