#include "text/language_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// Words are Windows-1252 bytes, written as hex escapes, or as three-digit
// octal ones where a hex digit follows the letter ("\361abardura" is ñabardura).
struct Case {
  const char* language;
  const char* in;
  const char* want;
};

TEST(LanguageRulesTest, EncodeForAnalysis) {
  static const Case kCases[] = {
      // ES: lower-case first, then the codes.
      {"ES", "Ni\xF1o", "ni8o"},
      {"ES", "\321AND\332", "8and\xDA"},  // Ñ lowered and coded; Ú has no code
      {"ES", "Cami\xF3n", "cami'on"},
      {"ES", "ping\xFCino", "ping2uino"},
      {"ES", "\xE1\xE9\xED\xF3\xFA", "'a'e'i'o'u"},
      {"ES", "\xC1ngel", "\xC1ngel"},  // Á is neither lowered nor coded
      {"ES", "\xE0\xE7", "\xE0\xE7"},  // letters Spanish has no code for pass
      // EU: lower-case, marker in front, then ñ.
      {"EU", "\xD1u", "98u"},
      {"EU", "Etxea", "9etxea"},
      {"EU", "\361abardura", "98abardura"},
      {"EU", "caf\xE9", "9caf\xE9"},
      // FR: no lower-casing.
      {"FR", "\xC9t\xE9", "\xC9t4e"},
      {"FR", "Maison", "Maison"},
      {"FR", "c\x9Cur", "c7ur"},
      {"FR", "gar\xE7on", "gar6on"},
      {"FR", "\xEAtre", "5etre"},
      {"FR", "o\xF9", "o3u"},
      {"FR", "No\xEBl", "No2el"},
      {"FR", "na\xEFve", "na2ive"},
      {"FR", "\xE6\xF1\xE1\xFC", "2x84a2u"},
      {"FR", "d'eau", "d'eau"},
      // Codes match exactly: anything else leaves the word as it is.
      {"es", "Ni\xF1o", "Ni\xF1o"},
      {"Fr", "\xC9t\xE9", "\xC9t\xE9"},
      {"", "Ni\xF1o", "Ni\xF1o"},
      {"ESP", "Ni\xF1o", "Ni\xF1o"},
      {"EU", "", ""},
      {"ES", "", ""},
      {"FR", "", ""},
      {"xx", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.want, EncodeForAnalysis(c.in, c.language)) << c.language << ": '" << c.in << "'";
  }
}

TEST(LanguageRulesTest, DecodeFromAnalysis) {
  static const Case kCases[] = {
      {"ES", "ni8o", "ni\xF1o"},
      {"ES", "cami'on", "cami\xF3n"},
      {"ES", "ping2uino", "ping\xFCino"},
      {"ES", "'a'e'i'o'u", "\xE1\xE9\xED\xF3\xFA"},
      {"ES", "NI8O", "NI\xF1O"},  // never lower-cases
      {"ES", "a8b", "a\361b"},    // any 8 is taken for ñ
      {"EU", "98u", "\xF1u"},
      {"EU", "etxe", "etxe"},
      {"EU", "a9b9", "ab"},  // every 9 goes, not only a leading one
      {"FR", "c7ur", "c\x9Cur"},
      {"FR", "\xC9t4e", "\xC9t\xE9"},
      {"FR", "5etre", "\xEAtre"},
      {"FR", "o3u", "o\xF9"},
      {"FR", "No2el", "No\xEBl"},
      {"FR", "gar6on", "gar\xE7on"},
      {"FR", "2x84a2u", "\xE6\xF1\xE1\xFC"},
      {"FR", "4i3i5i2i", "\xED\xEC\xEE\xEF"},
      {"es", "ni8o", "ni8o"},
      {"eu", "98u", "98u"},
      {"", "c7ur", "c7ur"},
      {"EU", "", ""},
      {"ES", "", ""},
      {"FR", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.want, DecodeFromAnalysis(c.in, c.language)) << c.language << ": '" << c.in << "'";
  }
}

TEST(LanguageRulesTest, FoldForDictionary) {
  static const Case kCases[] = {
      {"ES", "Ni\xF1o", "ni\xF1o"},  // ñ stays
      {"EU", "\xD1u", "\xF1u"},
      {"ES", "Cami\xF3n", "camion"},
      {"ES", "\xC1ngel", "\xC1ngel"},  // Á stays upper case and accented
      {"FR", "\xC9t\xE9", "\xC9te"},   // so does É
      {"FR", "Maison", "maison"},
      {"FR", "d'eau", "eau"},
      {"FR", "D'Eau", "eau"},  // lower-cased before the elisions go
      {"FR", "s'il", "il"},
      {"FR", "ds''", ""},                  // s' goes first, then the d' it leaves
      {"FR", "aujourd'hui", "aujourhui"},  // wherever it stands
      {"FR", "l'eau", "l'eau"},            // only s' and d' are elisions here
      {"FR", "qu'il", "qu'il"},
      {"FR", "c\x9Cur", "c7ur"},
      {"FR", "gar\xE7on \xE6", "gar\xE7on \xE6"},  // ç and æ stay
      {"FR", "\xE0\xE8\xEC\xF2\xF9", "aeiou"},
      {"FR", "\xE2\xEA\xEE\xF4\xFB", "aeiou"},
      {"FR", "\xE4\xEB\xEF\xF6\xFC", "aeiou"},
      {"ES", "d'agua", "d'agua"},  // elisions are French only
      // Any code folds: lower-casing and accents always apply.
      {"es", "Cami\xF3n", "camion"},
      {"Fr", "d'\xC9t\xE9", "d'\xC9te"},
      {"", "NO\xCBL c\x9Cur", "no\xCBl c7ur"},
      {"EU", "", ""},
      {"ES", "", ""},
      {"FR", "", ""},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.want, FoldForDictionary(c.in, c.language)) << c.language << ": '" << c.in << "'";
  }
}

}  // namespace
}  // namespace text
