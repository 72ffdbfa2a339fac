/*
 * Turns JSON text into the launcher's records and records back into JSON. Each reader parses the
 * bytes into a JsonValue tree, which a JsonShape may limit to the keys the reader uses.
 * read_struct then walks an object's members, or an array's items, against a table of FieldRules
 * and hands each field's position to a per-record lambda that assigns it. App lists stream in: the
 * parser gives each list item to a StreamedApps sink, which checks and keeps it at once, and the
 * list's final value is then taken from that sink. Writers build an ordered_json object in field
 * order and dump it in pretty or compact form.
 */
#include "catalog/records_json.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <bitset>
#include <functional>
#include <span>

#include "catalog/json_tree.hpp"

namespace orvl::catalog {
namespace {

using Kind = JsonValue::Kind;
using Status = std::expected<void, std::string>;
using OJson = nlohmann::ordered_json;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// describe_json_value names what was found. For example, a number where text is wanted gives
// "invalid type: <that description>, expected a string".
std::unexpected<std::string> invalid_type(const JsonValue& v, std::string_view expected) {
  return fail("invalid type: " + describe_json_value(v) + ", expected " + std::string(expected));
}

// ---- field values ----

ReadResult<std::string> read_text(const JsonValue& v) {
  if (v.kind != Kind::String) return invalid_type(v, "a string");
  // The type check comes first, so a non-string is always reported as a type error. A string whose
  // bytes were not valid UTF-8 is refused here and never reaches a record.
  if (v.invalid_utf8) return fail("invalid unicode code point");
  return v.text;
}

ReadResult<std::optional<std::string>> read_optional_text(const JsonValue& v) {
  // Null is the only way to say "absent" in a value. An absent key never reaches this reader and
  // leaves the record's default in place.
  if (v.kind == Kind::Null) return std::optional<std::string>();
  if (v.kind != Kind::String) return invalid_type(v, "a string or null");
  auto text = read_text(v);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

ReadResult<uint64_t> read_u64(const JsonValue& v) {
  switch (v.kind) {
    case Kind::Unsigned: return v.unsigned_value;
    // Only Unsigned and Negative count as integers. A value of -3 gives "invalid value: integer
    // `-3`, expected u64", and any other kind gives a type error.
    case Kind::Negative: return fail("invalid value: integer `" + std::to_string(v.negative_value) + "`, expected u64");
    default: return invalid_type(v, "u64");
  }
}

// ---- records: object form and array form ----

// A field's `required`: an absent key (or a short array) is an error; otherwise the record's default stays.
using FieldRule = JsonField;

// Reads one record. `read_field(i, value)` stores field i; the record starts out holding every field's
// value for an absent key.
Status read_struct(const JsonValue& v, std::string_view record, std::span<const FieldRule> fields,
                   const std::function<Status(std::size_t, const JsonValue&)>& read_field) {
  // The bitset holds 16 flags, so a table may have at most 16 fields; the largest table here has
  // 12.
  if (v.kind == Kind::Object) {
    std::bitset<16> seen;
    for (const JsonMember& m : v.members) {
      if (m.key_invalid_utf8) return fail("invalid unicode code point");
      std::size_t index = fields.size();
      // The scan does not stop at a match. Each table's keys are distinct, so there is at most one
      // match anyway.
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == m.key) index = i;
      }
      if (index == fields.size()) continue;  // unknown key: its value is dropped unread
      // A repeated key fails even when both values are valid: {"id":"a","id":"a"} gives "duplicate
      // field `id`".
      if (seen[index]) return fail("duplicate field `" + std::string(fields[index].key) + "`");
      seen[index] = true;
      if (auto ok = read_field(index, m.value); !ok) return ok;
    }
    // Missing optional fields keep the value the record was built with, which is why each reader
    // starts from a default-made record.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].required) return fail("missing field `" + std::string(fields[i].key) + "`");
    }
    return {};
  }
  if (v.kind == Kind::Array) {
    // For AppRecord this reads "struct AppRecord with 12 elements".
    const std::string length_text =
        "struct " + std::string(record) + " with " + std::to_string(fields.size()) + " elements";
    // Items are read in field order up to the shorter length. A 3-item PlatformArtifact array
    // reads url, version and size_bytes, and the loop below then passes because sha256 and
    // package_name are optional. A 2-item array fails with "invalid length 2, expected struct
    // PlatformArtifact with 5 elements".
    const std::size_t given = std::min(v.items.size(), fields.size());
    for (std::size_t i = 0; i < given; ++i) {
      if (auto ok = read_field(i, v.items[i]); !ok) return ok;
    }
    for (std::size_t i = given; i < fields.size(); ++i) {
      if (fields[i].required) return fail("invalid length " + std::to_string(i) + ", expected " + length_text);
    }
    // Extra items are checked only after every field has been read, so an invalid value earlier in
    // the array is reported first.
    if (v.items.size() > fields.size()) return fail("trailing characters");
    return {};
  }
  // Any other kind, such as a string, a number or null, gives "invalid type: ..., expected struct
  // <record>".
  return invalid_type(v, "struct " + std::string(record));
}

// On failure the field is left unchanged and the error passes through as it is, so the first
// failing field ends read_struct.
template <class T>
Status assign(T& field, ReadResult<T> value) {
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// A field's position in this table is its case number in read_platform_artifact's switch and the
// number platform_artifact_field returns. Reordering the entries means reordering the switch to
// match.
constexpr std::array<FieldRule, 5> kArtifactFields{{
    {"url", true}, {"version", true}, {"size_bytes", true}, {"sha256", false}, {"package_name", false}}};
constexpr JsonShape kArtifactShape{JsonShape::Form::Struct, kArtifactFields};

// Positions match the cases in read_app_record. The windows and android entries carry the artifact
// shape, so a limited tree keeps the keys inside them.
constexpr std::array<FieldRule, 12> kAppFields{{{"id", true},
                                                {"name", true},
                                                {"category", false},
                                                {"description", true},
                                                {"latest_version", true},
                                                {"release_date", true},
                                                {"logo_url", false},
                                                {"thumbnail_url", false},
                                                {"changelog", false},
                                                {"workspace_crate", false},
                                                {"windows", false, &kArtifactShape},
                                                {"android", false, &kArtifactShape}}};
constexpr JsonShape kAppShape{JsonShape::Form::Struct, kAppFields};

// A catalog is a few dozen records. Each record in memory is several hundred bytes however short its JSON,
// so without a limit on their number a body of tiny records would need far more memory than its size.
constexpr std::size_t kMaxRecords = 10'000;

// The list of records is read while it streams in: each record is checked and kept as soon as it ends.
constexpr JsonShape kAppListShape{JsonShape::Form::List, {}, &kAppShape, true};

// apps is required, so a cache document without that key fails even though its records arrive
// through the sink.
constexpr std::array<FieldRule, 2> kCacheFields{{{"updated_at", true}, {"apps", true, &kAppListShape}}};
constexpr JsonShape kCacheShape{JsonShape::Form::Struct, kCacheFields};

constexpr std::array<FieldRule, 5> kInstalledFields{{{"app_id", true},
                                                     {"version", true},
                                                     {"executable_name", true},
                                                     {"installed_at", true},
                                                     {"source", false}}};

constexpr JsonShape kInstalledShape{JsonShape::Form::Struct, kInstalledFields};

constexpr std::array<FieldRule, 2> kDeepLinkFields{{{"app_id", true}, {"target", true}}};

ReadResult<PlatformArtifact> read_platform_artifact(const JsonValue& v) {
  PlatformArtifact a;
  // The default case takes position 4; read_struct only passes positions that exist in the table.
  auto ok = read_struct(v, "PlatformArtifact", kArtifactFields, [&](std::size_t i, const JsonValue& f) -> Status {
    switch (i) {
      case 0: return assign(a.url, read_text(f));
      case 1: return assign(a.version, read_text(f));
      case 2: return assign(a.size_bytes, read_u64(f));
      case 3: return assign(a.sha256, read_optional_text(f));
      default: return assign(a.package_name, read_optional_text(f));
    }
  });
  if (!ok) return std::unexpected(ok.error());
  return a;
}

ReadResult<std::optional<PlatformArtifact>> read_optional_artifact(const JsonValue& v) {
  if (v.kind == Kind::Null) return std::optional<PlatformArtifact>();
  auto a = read_platform_artifact(v);
  if (!a) return std::unexpected(a.error());
  return std::optional<PlatformArtifact>(std::move(*a));
}

ReadResult<AppRecord> read_app_record(const JsonValue& v) {
  AppRecord r;  // category already "Application", optionals empty
  auto ok = read_struct(v, "AppRecord", kAppFields, [&](std::size_t i, const JsonValue& f) -> Status {
    switch (i) {
      case 0: return assign(r.id, read_text(f));
      case 1: return assign(r.name, read_text(f));
      case 2: return assign(r.category, read_text(f));
      case 3: return assign(r.description, read_text(f));
      case 4: return assign(r.latest_version, read_text(f));
      case 5: return assign(r.release_date, read_text(f));
      case 6: return assign(r.logo_url, read_optional_text(f));
      case 7: return assign(r.thumbnail_url, read_optional_text(f));
      case 8: return assign(r.changelog, read_optional_text(f));
      case 9: return assign(r.workspace_crate, read_optional_text(f));
      case 10: return assign(r.windows, read_optional_artifact(f));
      default: return assign(r.android, read_optional_artifact(f));
    }
  });
  if (!ok) return std::unexpected(ok.error());
  return r;
}

// The records of a streamed list as they arrive, and the first error among them.
struct StreamedApps {
  std::vector<AppRecord> apps;
  std::optional<std::string> error;

  // Each item is checked as a whole AppRecord as soon as it ends, and the first refusal is kept in
  // `error` for take() to report. The count check runs before reading, so the 10,001st item is
  // refused whatever it contains.
  JsonItemSink sink() {
    return [this](JsonValue&& item) {
      if (apps.size() == kMaxRecords) {
        error = "more than " + std::to_string(kMaxRecords) + " records";
        return false;
      }
      auto r = read_app_record(item);
      if (!r) {
        error = std::move(r.error());
        return false;
      }
      apps.push_back(std::move(*r));
      return true;
    };
  }

  // The list's value as the tree holds it (its items already taken).
  ReadResult<std::vector<AppRecord>> take(const JsonValue& list) {
    // The kind check runs before the stored error, so a value that is not an array reports a type
    // error. The records are moved out, so take() hands them over only once.
    if (list.kind != Kind::Array) return invalid_type(list, "a sequence");
    if (error) return fail(*error);
    return std::move(apps);
  }
};

ReadResult<DeepLinkTarget> target_by_name(const JsonValue& name_value, const std::string& name, bool invalid_utf8) {
  (void)name_value;
  if (invalid_utf8) return fail("invalid unicode code point");
  if (name == "WindowsExe") return DeepLinkTarget::WindowsExe;
  if (name == "AndroidApk") return DeepLinkTarget::AndroidApk;
  // Only the two exact names are accepted; any other name, such as "Linux", fails and the message
  // lists both accepted variants.
  return fail("unknown variant `" + json_excerpt(name) + "`, expected `WindowsExe` or `AndroidApk`");
}

// A string naming the value, or an object whose only member is the name with the value null.
ReadResult<DeepLinkTarget> read_target(const JsonValue& v) {
  // For example, "WindowsExe" and {"WindowsExe":null} both read as WindowsExe, while
  // {"WindowsExe":1} fails with "expected unit variant".
  if (v.kind == Kind::String) return target_by_name(v, v.text, v.invalid_utf8);
  if (v.kind == Kind::Object && !v.members.empty()) {
    const JsonMember& m = v.members.front();
    auto target = target_by_name(v, m.key, m.key_invalid_utf8);
    // The name is checked before the value and the member count, so {"Bad":null,"x":1} reports the
    // unknown variant.
    if (!target) return target;
    if (m.value.kind != Kind::Null) return invalid_type(m.value, "unit variant");
    if (v.members.size() > 1) return fail("expected value");
    return target;
  }
  // An empty object, a number, null and every other kind end up here.
  return fail("expected value");
}

// `shape`, when given, keeps only what `read` looks at.
template <class T, class F>
ReadResult<T> read_document(std::string_view bytes, F read, const JsonShape* shape = nullptr) {
  // With no shape, as for the deep link readers, the whole document is kept in the tree.
  auto tree = shape ? parse_json_tree(bytes, *shape) : parse_json_tree(bytes);
  if (!tree) return std::unexpected(tree.error());
  return read(*tree);
}

// ---- writers ----

OJson optional_json(const std::optional<std::string>& v) { return v ? OJson(*v) : OJson(nullptr); }

// ordered_json keeps insertion order, so keys come out in the same order as the field tables.
OJson artifact_json(const PlatformArtifact& a) {
  OJson j = OJson::object();
  j["url"] = a.url;
  j["version"] = a.version;
  j["size_bytes"] = a.size_bytes;
  j["sha256"] = optional_json(a.sha256);
  j["package_name"] = optional_json(a.package_name);
  return j;
}

OJson optional_artifact_json(const std::optional<PlatformArtifact>& a) {
  return a ? artifact_json(*a) : OJson(nullptr);
}

// Every optional is written, as null when absent, so the output always holds all twelve keys.
OJson app_json(const AppRecord& r) {
  OJson j = OJson::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["category"] = r.category;
  j["description"] = r.description;
  j["latest_version"] = r.latest_version;
  j["release_date"] = r.release_date;
  j["logo_url"] = optional_json(r.logo_url);
  j["thumbnail_url"] = optional_json(r.thumbnail_url);
  j["changelog"] = optional_json(r.changelog);
  j["workspace_crate"] = optional_json(r.workspace_crate);
  j["windows"] = optional_artifact_json(r.windows);
  j["android"] = optional_artifact_json(r.android);
  return j;
}

// Texts that are not UTF-8 (which the readers never produce, but a record can be built from anywhere)
// are written with U+FFFD in place of the bad bytes instead of failing.
std::string pretty(const OJson& j) { return j.dump(2, ' ', false, OJson::error_handler_t::replace); }
// An indent of -1 puts no whitespace between tokens.
std::string compact(const OJson& j) { return j.dump(-1, ' ', false, OJson::error_handler_t::replace); }

}  // namespace

// A linear scan of the table. The position matches the reader's case numbers: "logo_url" gives 6,
// and an unknown key gives none.
std::optional<std::size_t> app_record_field(std::string_view key) {
  for (std::size_t i = 0; i < kAppFields.size(); ++i) {
    if (kAppFields[i].key == key) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> platform_artifact_field(std::string_view key) {
  for (std::size_t i = 0; i < kArtifactFields.size(); ++i) {
    if (kArtifactFields[i].key == key) return i;
  }
  return std::nullopt;
}

ReadResult<DatabaseCache> parse_database_cache(std::string_view bytes) {
  // The sink must be attached before parsing, because app records reach this code only through it;
  // the tree's apps value comes with its items already taken.
  StreamedApps streamed;
  auto tree = parse_json_tree(bytes, kCacheShape, streamed.sink());
  if (!tree) return std::unexpected(tree.error());
  DatabaseCache c;
  auto ok = read_struct(*tree, "DatabaseCache", kCacheFields, [&](std::size_t i, const JsonValue& f) -> Status {
    // Position 0 is updated_at. Position 1 is apps, whose records come from the sink rather than
    // from f's items.
    if (i == 0) return assign(c.updated_at, read_u64(f));
    return assign(c.apps, streamed.take(f));
  });
  if (!ok) return std::unexpected(ok.error());
  return c;
}

ReadResult<std::vector<AppRecord>> parse_app_record_list(std::string_view bytes) {
  StreamedApps streamed;
  // Here the list shape is the top-level shape, so the whole document must be the array.
  auto tree = parse_json_tree(bytes, kAppListShape, streamed.sink());
  if (!tree) return std::unexpected(tree.error());
  return streamed.take(*tree);
}

ReadResult<InstalledMetadata> parse_installed_metadata(std::string_view bytes) {
  // source is optional as a key but is read as plain text, so an absent key keeps the default
  // while a null value fails as a type error.
  return read_document<InstalledMetadata>(bytes, [](const JsonValue& v) -> ReadResult<InstalledMetadata> {
    InstalledMetadata m;
    auto ok = read_struct(v, "InstalledMetadata", kInstalledFields, [&](std::size_t i, const JsonValue& f) -> Status {
      switch (i) {
        case 0: return assign(m.app_id, read_text(f));
        case 1: return assign(m.version, read_text(f));
        case 2: return assign(m.executable_name, read_text(f));
        case 3: return assign(m.installed_at, read_u64(f));
        default: return assign(m.source, read_text(f));
      }
    });
    if (!ok) return std::unexpected(ok.error());
    return m;
  }, &kInstalledShape);
}

ReadResult<DeepLinkCommand> parse_deeplink_command(std::string_view bytes) {
  return read_document<DeepLinkCommand>(bytes, [](const JsonValue& v) -> ReadResult<DeepLinkCommand> {
    DeepLinkCommand d;
    auto ok = read_struct(v, "DeepLinkCommand", kDeepLinkFields, [&](std::size_t i, const JsonValue& f) -> Status {
      if (i == 0) return assign(d.app_id, read_text(f));
      return assign(d.target, read_target(f));
    });
    if (!ok) return std::unexpected(ok.error());
    return d;
  });
}

ReadResult<AppRecord> parse_app_record(std::string_view bytes) {
  // read_app_record is passed directly, and the app shape keeps the nested artifact keys it reads.
  return read_document<AppRecord>(bytes, read_app_record, &kAppShape);
}

ReadResult<PlatformArtifact> parse_platform_artifact(std::string_view bytes) {
  return read_document<PlatformArtifact>(bytes, read_platform_artifact, &kArtifactShape);
}

ReadResult<DeepLinkTarget> parse_deeplink_target(std::string_view bytes) {
  return read_document<DeepLinkTarget>(bytes, read_target);
}

// updated_at goes first and apps second, in kCacheFields order, so a written cache also reads back
// in array form.
std::string write_database_cache(const DatabaseCache& cache) {
  OJson j = OJson::object();
  j["updated_at"] = cache.updated_at;
  OJson apps = OJson::array();
  for (const AppRecord& r : cache.apps) apps.push_back(app_json(r));
  j["apps"] = std::move(apps);
  return pretty(j);
}

std::string write_installed_metadata(const InstalledMetadata& m) {
  OJson j = OJson::object();
  j["app_id"] = m.app_id;
  j["version"] = m.version;
  j["executable_name"] = m.executable_name;
  j["installed_at"] = m.installed_at;
  // source is always written, even though reading treats the key as optional.
  j["source"] = m.source;
  return pretty(j);
}

std::string write_deeplink_command(const DeepLinkCommand& command) {
  OJson j = OJson::object();
  j["app_id"] = command.app_id;
  // The target is written as a bare name, one of the two forms read_target accepts.
  j["target"] = deeplink_target_name(command.target);
  return compact(j);
}

const char* deeplink_target_name(DeepLinkTarget target) {
  // Any value other than AndroidApk is written as WindowsExe.
  return target == DeepLinkTarget::AndroidApk ? "AndroidApk" : "WindowsExe";
}

}  // namespace orvl::catalog
