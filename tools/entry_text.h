// Readable text for what Exchange returns, for `vorureze lookup --pretty`.
// Tests: tests/tools/entry_text_test.cpp
#ifndef VORUREZE_TOOLS_ENTRY_TEXT_H_
#define VORUREZE_TOOLS_ENTRY_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One line per entry of `result` (UTF-8): the entries
// "<e><hw>H</hw><pos>P</pos><tr>T1</tr><tr>T2</tr></e>", joined and closed by
// "<NEWLINE></NEWLINE>", become "H (P): T1, T2" ("H: T1" without a part of
// speech, "H (P)" without translations), with the references &amp; &lt;
// &gt; &quot; &apos; resolved. Text of any other shape is kept as it stands,
// on a line of its own, so nothing the result held is lost. Nothing for an
// empty result.
std::vector<std::string> ReadableEntries(std::string_view result);

}  // namespace tools

#endif  // VORUREZE_TOOLS_ENTRY_TEXT_H_
