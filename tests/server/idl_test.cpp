// The type library's declarations (server/vorureze.idl) against the
// interfaces the code implements (service/interfaces.h) and the identifiers
// registration writes: a slot out of order or a renamed parameter in either
// file breaks the host's contract without breaking the build.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "server/type_library.h"
#include "service/interfaces.h"
#include "tests/tools/cli.h"

namespace server {
namespace {

using testing_support::Slurp;

// Drops // comments and folds all white space to single spaces.
std::string Flatten(const std::string& text) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A // comment runs to the end of its line; i jumps to the newline, which the white-space test
    // then turns into one pending space. A comment on a last line with no newline ends the scan.
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    }
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      space = true;
      continue;
    }
    // A pending space is written only before the next visible character, so the result never
    // starts or ends with a space or holds two in a row; "a  \n b" becomes "a b".
    if (space && !out.empty()) out += ' ';
    space = false;
    out += text[i];
  }
  return out;
}

// The body between "<keyword> NAME : IUnknown {" and the matching "};".
std::string InterfaceBody(const std::string& flat, const std::string& head) {
  std::size_t at = flat.find(head);
  if (at == std::string::npos) return std::string();
  std::size_t open = flat.find('{', at);
  // The body runs from the first '{' after the head to the first "};" after that. The result is
  // empty only when the head is absent, which the callers assert against.
  return flat.substr(open + 1, flat.find("};", open) - open - 1);
}

// The attribute block "[ ... ]" right before `at`.
std::string AttributesBefore(const std::string& flat, const std::string& head) {
  std::size_t at = flat.find(head);
  if (at == std::string::npos) return std::string();
  std::size_t close = flat.rfind(']', at);
  // "[ " rather than '[' skips brackets without a following space, such as "[in]"; a multi-line
  // attribute block flattens to "[ uuid(...), ... ]".
  std::size_t open = flat.rfind("[ ", close);
  return flat.substr(open, close - open + 1);
}

// For an all-space string find_first_not_of gives npos, and erase(0, npos) empties it; the second
// erase then gets npos + 1, which is 0, and leaves it empty.
std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// "Name(p1, p2)" per method: parameter names only, the last identifier of
// each parameter. `directions` keeps IDL's [in]/[out] attributes in front.
std::vector<std::string> Methods(const std::string& body, const std::regex& method,
                                 bool directions) {
  std::vector<std::string> out;
  for (std::sregex_iterator it(body.begin(), body.end(), method), end; it != end; ++it) {
    // Group 1 is the method name and group 2 the raw parameter list up to the first ')'.
    std::string sig = (*it)[1].str() + "(";
    std::string params = (*it)[2].str();
    // Commas inside "[in, out]" do not separate parameters.
    std::vector<std::string> parts(1);
    int depth = 0;
    for (char c : params) {
      // depth counts open brackets, so a comma inside "[in, out]" stays part of its parameter.
      depth += c == '[' ? 1 : c == ']' ? -1 : 0;
      if (c == ',' && depth == 0) {
        parts.emplace_back();
      } else {
        parts.back() += c;
      }
    }
    const char* separator = "";
    for (std::string p : parts) {
      p = Trim(p);
      // With no parameters the one part is empty and skipped, so "Reset" gives "Reset()" with no
      // stray separator.
      if (p.empty()) continue;
      // The name is whatever follows the last space or '*'; "[in] VARIANT* pvarInput" gives
      // "pvarInput", and the attribute part is "[in] ".
      std::string name = p.substr(p.find_last_of(" *") + 1);
      std::string attrs = p[0] == '[' ? p.substr(0, p.find(']') + 1) + " " : "";
      sig += separator + (directions ? attrs : "") + name;
      separator = ", ";
    }
    out.push_back(sig + ")");
  }
  return out;
}

// Both patterns rely on Flatten's single spaces; the header pattern matches only pure virtual
// methods, so the order compared is declaration order.
const std::regex kIdlMethod(R"(HRESULT (\w+)\(([^)]*)\);)");
const std::regex kHeaderMethod(R"(virtual HRESULT STDMETHODCALLTYPE (\w+)\(([^)]*)\) = 0;)");

class IdlTest : public ::testing::Test {
 protected:
  // The fixture reads and flattens both files again for each test.
  std::string idl_ = Flatten(Slurp(VZ_SOURCE_DIR "/server/vorureze.idl"));
  std::string header_ = Flatten(Slurp(VZ_SOURCE_DIR "/service/interfaces.h"));
};

TEST_F(IdlTest, InterfacesMatchTheHostContractAndTheHeader) {
  static const struct {
    const char* name;
    IID iid;
    std::vector<std::string> methods;  // slot order, directions as the contract says
  } kInterfaces[] = {
      {"IEnumDataExchangeType",
       IID_IEnumDataExchangeType,
       {"Clone([out] ppEnum)", "Next([in] ulCount, [out] ppDataExchangeType, [out] pcFetched)",
        "Reset()", "Skip([in] ulCount)"}},
      {"IRizIreService",
       IID_IRizIreService,
       {"Init([in] dwOptions)", "EnumDataExchangeType([out] ppEnum)",
        "GetDataExchangeTypeCount([in, out] plCount)",
        "GetDataExchangeType([in] lIndex, [out, retval] ppDataExchangeType)",
        "FreeDataExchangeType([in] pDataExchangeType)",
        "Exchange([in] pvarInput, [in, out] pvarOutput)",
        "GetAttribute([in] pvarKey, [in, out] pvarData)",
        "SetAttribute([in] pvarKey, [in] pvarData)"}},
  };
  for (const auto& itf : kInterfaces) {
    const std::string idl_head = std::string("interface ") + itf.name + " : IUnknown {";
    std::string idl_body = InterfaceBody(idl_, idl_head);
    ASSERT_FALSE(idl_body.empty()) << itf.name;
    EXPECT_EQ(itf.methods, Methods(idl_body, kIdlMethod, true)) << itf.name;

    std::string header_body =
        InterfaceBody(header_, std::string("class ") + itf.name + " : public IUnknown {");
    ASSERT_FALSE(header_body.empty()) << itf.name;
    // Directions are dropped here because the header's parameters carry none; only names and order
    // must agree.
    EXPECT_EQ(Methods(idl_body, kIdlMethod, false), Methods(header_body, kHeaderMethod, false))
        << itf.name;

    std::string attributes = AttributesBefore(idl_, idl_head);
    std::string uuid = GuidToString(itf.iid);
    // GuidToString gives the braced form; substr(1, 36) drops the braces, as IDL's uuid() writes
    // it.
    EXPECT_NE(std::string::npos, attributes.find("uuid(" + uuid.substr(1, 36) + ")")) << attributes;
    EXPECT_NE(std::string::npos, attributes.find("object")) << attributes;
    EXPECT_EQ(std::string::npos, attributes.find("dual")) << attributes;
    EXPECT_EQ(std::string::npos, attributes.find("oleautomation")) << attributes;
  }
}

TEST_F(IdlTest, ServiceMethodsCarryMemberIdsAndHelpStrings) {
  std::string body = InterfaceBody(idl_, "interface IRizIreService : IUnknown {");
  // Each match yields the id, the name inside the help string and the declared method name.
  const std::regex attributed(
      R"re(\[id\((\d+)\), helpstring\("method (\w+)"\)\] HRESULT (\w+)\()re");
  int expected_id = 1;
  for (std::sregex_iterator it(body.begin(), body.end(), attributed), end; it != end; ++it) {
    EXPECT_EQ(std::to_string(expected_id++), (*it)[1].str()) << (*it)[3];
    EXPECT_EQ((*it)[3].str(), (*it)[2].str());
  }
  // Starting at 1 and ending at 9 means eight attributed methods were found, numbered 1 to 8 in
  // order, one for each slot listed in the first test.
  EXPECT_EQ(9, expected_id);
}

TEST_F(IdlTest, LibraryAndClassMatchWhatRegistrationWrites) {
  const TypeLibraryInfo& library = VorurezeTypeLibrary();
  const std::string head = std::string("library ") + library.name + " {";
  std::string attributes = AttributesBefore(idl_, head);
  EXPECT_NE(std::string::npos,
            attributes.find("uuid(" + GuidToString(library.libid).substr(1, 36) + ")"));
  EXPECT_NE(std::string::npos, attributes.find("version(1.0)"));
  EXPECT_NE(std::string::npos, attributes.find("lcid(0x0409)"));
  EXPECT_NE(std::string::npos,
            attributes.find(std::string("helpstring(\"") + library.help_string + "\")"));
  EXPECT_EQ(1u, library.major);
  EXPECT_EQ(0u, library.minor);
  EXPECT_EQ(0x0409u, library.lcid);

  // The search for importlib and the coclass works only on text before the first "};" after the
  // library's '{'.
  std::string body = InterfaceBody(idl_, head);
  EXPECT_NE(std::string::npos, body.find("importlib(\"stdole2.tlb\");"));
  // The coclass attributes are compared whole, so an added attribute or changed spacing fails
  // here.
  std::string coclass = AttributesBefore(body, "coclass RizIreVorurezeObject {");
  EXPECT_EQ(
      "[ uuid(ECC5F276-69AC-4EE2-8364-D084BB1C3E85), helpstring(\"RizIreVorurezeObject "
      "Class\") ]",
      coclass);
  // Ties the same literal identifier to the constant the code hands to DllGetClassObject.
  EXPECT_EQ(GuidToString(CLSID_RizIreVorurezeObject), "{ECC5F276-69AC-4EE2-8364-D084BB1C3E85}");
  EXPECT_NE(std::string::npos, body.find("[default] interface IRizIreService;"));
  EXPECT_NE(std::string::npos, idl_.find("typedef struct tagDATAEXCHANGETYPE { VARIANT* "
                                         "pvarInputType; VARIANT* pvarOutputType; } "
                                         "DATAEXCHANGETYPE;"));
}

}  // namespace
}  // namespace server
