/*
 * Tests the registrar script path: ParseScript turns script text plus a replacement table into a
 * Script, RegisterScript writes that Script into a MemoryRegistry, and UnregisterScript takes it
 * out again. Malformed scripts are checked by status code and by a message fragment that carries
 * the line number. The behaviour tests compare a whole-registry dump, so a stray key or value
 * fails them. The shared kScript combines NoRemove, ForceRemove, nested keys and named values.
 */
#include "server/registrar_script.h"

#include <gtest/gtest.h>

#include <string>

namespace server {
namespace {

// One line per key, values after a bar: easy to compare as a whole.
std::string Dump(const MemoryRegistry& r) {
  // Keys() order is kept. A default value has an empty name, so it prints as " |=data".
  std::string out;
  for (const KeyListing& key : r.Keys()) {
    out += key.path;
    for (const auto& [name, data] : key.values) out += " |" + name + "=" + data;
    out += "\n";
  }
  return out;
}

// A parse failure is recorded without ending the test, and whatever the Script holds is still
// returned.
Script MustParse(const std::string& text, const Replacements& replacements = {}) {
  Script script;
  Status s = ParseScript(text, replacements, &script);
  EXPECT_TRUE(s.ok()) << s.message();
  return script;
}

// MODULE is the only replacement defined, so %NOPE% is unknown. A lone % such as '50%' is rejected
// as unpaired.
TEST(RegistrarScriptTest, RejectsMalformedScriptsWithTheirLine) {
  static const struct {
    const char* text;
    const char* reason;
  } kCases[] = {
      {"Nowhere { }", "line 1: expected a root key"},
      {"HKCR\nA", "line 2: expected '{' after the root key"},
      {"HKCR {\n A = s 'x'\n", "line 3: missing '}'"},
      {"HKCR { A = s 'x }", "line 1: unterminated quoted string"},
      {"HKCR { A = s 'x'y }", "text right after a closing quote"},
      {"HKCR { A = s x }", "expected a quoted value"},
      {"HKCR { A = d '1' }", "unsupported value type 'd'"},
      {"HKCR { A = }", "expected a value type"},
      {"HKCR { val V = s 'x' }", "'val' outside a key"},
      {"HKCR { A { val = s 'x' } }", "expected a value name"},
      {"HKCR { A { val V s 'x' } }", "expected '=' after the value name"},
      {"HKCR { Delete A }", "'Delete' is not supported"},
      {"HKCR { NoRemove ForceRemove A }", "more than one removal flag"},
      {"HKCR { NoRemove }", "expected a key name"},
      {"HKCR { 'a\\b' }", "backslash in a key name"},
      {"HKCR { '' }", "empty key name"},
      {"HKCR { A = s '%NOPE%' }", "unknown replacement '%NOPE%'"},
      {"HKCR { A = s '50%' }", "unpaired '%'"},
  };
  for (const auto& c : kCases) {
    Script script;
    Status s = ParseScript(c.text, {{"MODULE", "m"}}, &script);
    EXPECT_EQ(kInvalidData, s.code()) << c.text;
    EXPECT_NE(std::string::npos, s.message().find(c.reason)) << c.text << " -> " << s.message();
  }
}

// The text opens 100 nested keys and never closes them, so only the error code is checked, not
// which limit is hit first.
TEST(RegistrarScriptTest, NestingIsBounded) {
  std::string text = "HKCR {";
  for (int i = 0; i < 100; ++i) text += " K {";
  Script script;
  EXPECT_EQ(kInvalidData, ParseScript(text, {}, &script).code());
}

TEST(RegistrarScriptTest, ReplacementTextIsNeverReparsed) {
  // A module path may hold anything the script syntax uses.
  const std::string path = "/opt/it's {odd} = 100%/lib.so";
  // '%Module%' resolving to the MODULE replacement shows that replacement lookup ignores case. The
  // lowercase root hkcr is accepted too. '%%%%' yields %%, because each %% stands for one literal
  // percent, and 'it''s' yields it's. The path's quote, braces, '=' and '%' come through
  // literally.
  Script script =
      MustParse("hkcr { '%Module%' = s '%MODULE%' { val Ratio = s '%%%%' } Name = s 'it''s' }",
                {{"MODULE", path}});
  MemoryRegistry r;
  ASSERT_TRUE(RegisterScript(script, &r).ok());
  // Both the path-named key and Name carry only a default value, which Dump prints with an empty
  // name.
  EXPECT_EQ("HKEY_CLASSES_ROOT\\" + path + " |=" + path + " |Ratio=%%\n" +
                "HKEY_CLASSES_ROOT\\Name |=it's\n",
            Dump(r));
}

// Shared is NoRemove. Mine has a default value, a named value (val) and a subkey. Forced is
// ForceRemove and has a child of its own.
constexpr char kScript[] = R"(HKCR
{
  NoRemove Shared
  {
    Mine = s 'default'
    {
      val Named = s 'v'
      Deeper = s 'd'
    }
    ForceRemove Forced = s 'f'
    {
      Child = s 'c'
    }
  }
}
)";

// Forced is listed before Mine because Keys() sorts siblings by name.
TEST(RegistrarScriptTest, RegisterRebuildsForceRemoveKeysOnly) {
  Script script = MustParse(kScript);
  MemoryRegistry r;
  ASSERT_TRUE(RegisterScript(script, &r).ok());
  const std::string once = Dump(r);
  EXPECT_EQ(
      "HKEY_CLASSES_ROOT\\Shared\n"
      "HKEY_CLASSES_ROOT\\Shared\\Forced |=f\n"
      "HKEY_CLASSES_ROOT\\Shared\\Forced\\Child |=c\n"
      "HKEY_CLASSES_ROOT\\Shared\\Mine |=default |Named=v\n"
      "HKEY_CLASSES_ROOT\\Shared\\Mine\\Deeper |=d\n",
      once);

  // The stray key and value under Forced must vanish on re-registration, because a ForceRemove key
  // is deleted and rebuilt. The extra value under Mine must survive, because a plain key is only
  // written over.
  ASSERT_TRUE(r.CreateKey("HKEY_CLASSES_ROOT\\Shared\\Forced\\Stray").ok());
  ASSERT_TRUE(r.SetValue("HKEY_CLASSES_ROOT\\Shared\\Forced", "Stray", "x").ok());
  ASSERT_TRUE(r.SetValue("HKEY_CLASSES_ROOT\\Shared\\Mine", "Other", "x").ok());
  ASSERT_TRUE(RegisterScript(script, &r).ok());
  EXPECT_EQ(
      "HKEY_CLASSES_ROOT\\Shared\n"
      "HKEY_CLASSES_ROOT\\Shared\\Forced |=f\n"
      "HKEY_CLASSES_ROOT\\Shared\\Forced\\Child |=c\n"
      "HKEY_CLASSES_ROOT\\Shared\\Mine |=default |Named=v |Other=x\n"
      "HKEY_CLASSES_ROOT\\Shared\\Mine\\Deeper |=d\n",
      Dump(r));
}

TEST(RegistrarScriptTest, UnregisterKeepsNoRemoveAndSharedKeys) {
  Script script = MustParse(kScript);
  MemoryRegistry r;
  ASSERT_TRUE(RegisterScript(script, &r).ok());
  ASSERT_TRUE(r.CreateKey("HKEY_CLASSES_ROOT\\Shared\\Forced\\Stray").ok());
  ASSERT_TRUE(r.CreateKey("HKEY_CLASSES_ROOT\\Shared\\Mine\\Theirs").ok());
  ASSERT_TRUE(r.CreateKey("HKEY_CLASSES_ROOT\\Shared\\Unrelated").ok());
  // Shared survives as NoRemove, Unrelated was never declared, and Deeper and Named are removed as
  // declared.
  UnregisterScript(script, &r);
  // Mine still holds another server's subkey, so it stays (its declared
  // value goes); Forced goes with whatever was put under it.
  EXPECT_EQ(
      "HKEY_CLASSES_ROOT\\Shared\n"
      "HKEY_CLASSES_ROOT\\Shared\\Mine |=default\n"
      "HKEY_CLASSES_ROOT\\Shared\\Mine\\Theirs\n"
      "HKEY_CLASSES_ROOT\\Shared\\Unrelated\n",
      Dump(r));

  MemoryRegistry empty;
  // Unregistering from an empty registry must not create any of the script's keys.
  UnregisterScript(script, &empty);
  EXPECT_EQ("", Dump(empty));
}

TEST(RegistrarScriptTest, RegisterStopsAtTheFirstRefusedWrite) {
  // The BAD replacement contains a line break, which the registry refuses as a value.
  Script script =
      MustParse("HKCR { A = s 'ok' B = s '%BAD%' C = s 'never' }", {{"BAD", "line\nbreak"}});
  MemoryRegistry r;
  EXPECT_EQ(E_INVALIDARG, RegisterScript(script, &r).code());
  // Writing is not rolled back: A was already written before B failed, and C was never reached.
  EXPECT_TRUE(r.KeyExists("HKEY_CLASSES_ROOT\\A"));
  EXPECT_FALSE(r.KeyExists("HKEY_CLASSES_ROOT\\C"));
}

}  // namespace
}  // namespace server
