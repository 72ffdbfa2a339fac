/*
 * Tests that ScopedEnv restores variables exactly. The tests reach the POSIX environment directly
 * through local read and put helpers. They cover single changes over every combination of set,
 * empty and unset, repeated changes in one object, and nested objects unwinding in turn.
 */
#include "orvl/testing/scoped_env.hpp"

#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using orvl::testing::ScopedEnv;

constexpr const char* kName = "ORVL_SCOPED_ENV_TEST";

std::optional<std::string> read(const char* name) {
  const char* value = ::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char* name, const std::optional<std::string>& value) {
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

struct Change {
  const char* what;
  std::optional<std::string> before;  // the variable before the change (none: not set)
  std::optional<std::string> value;   // what the change sets (none: removes it)
};

// An empty value is a value: it must neither come back as "not set" nor be removed.
TEST(ScopedEnv, PutsBackWhatWasThere) {
  const Change cases[] = {
      {"set over nothing", std::nullopt, "new"},
      {"set over a value", "old", "new"},
      {"set over an empty value", "", "new"},
      {"empty over a value", "old", ""},
      {"removed value", "old", std::nullopt},
      {"removed empty value", "", std::nullopt},
      {"removed nothing", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The starting state is arranged without ScopedEnv, so only the restore is under test.
    put(kName, c.before);
    {
      ScopedEnv env(kName, c.value);
      EXPECT_EQ(read(kName), c.value);
    }
    // After the scope closes, the variable must equal before exactly, keeping set-but-empty apart
    // from unset.
    EXPECT_EQ(read(kName), c.before);
  }
  ::unsetenv(kName);
}

TEST(ScopedEnv, AVariableChangedTwiceEndsAsBeforeTheFirstChange) {
  put(kName, "first");
  {
    ScopedEnv env;
    // Three changes record three saved values: "first", "second" and nothing. Unwinding them
    // backward ends on "first".
    env.set(kName, "second");
    env.unset(kName);
    env.set(kName, "third");
    EXPECT_EQ(read(kName), "third");
  }
  EXPECT_EQ(read(kName), "first");
  ::unsetenv(kName);
}

TEST(ScopedEnv, NestedValuesUnwindInTurn) {
  ::unsetenv(kName);
  {
    ScopedEnv outer(kName, "outer");
    {
      ScopedEnv inner(kName, std::nullopt);
      EXPECT_EQ(read(kName), std::nullopt);
    }
    // Leaving the inner scope restores outer's value, not the unset state from before both.
    EXPECT_EQ(read(kName), "outer");
  }
  EXPECT_EQ(read(kName), std::nullopt);
}

}  // namespace
