// The steps of the lookup behind Exchange (RizIreVorurezeObject::LookupEntries),
// as pure functions so that each can be checked on its own: the lemma field
// of an analysis, the ordered set of dictionary keys, and the joining of
// fetched entries. The folded input and the folded lemma of each analysis
// become dictionary keys; every entry under them is fetched in key order,
// repeats are dropped and the rest joined, closed by the marker.
//
// Thread safety: pure functions (the fetch callback decides its own), but
// for the process-wide locale switch.
#ifndef VORUREZE_SERVICE_LOOKUP_PIPELINE_H_
#define VORUREZE_SERVICE_LOOKUP_PIPELINE_H_

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The second maximal run of characters that are neither '/' nor '+'; false
// when the analysis has fewer than two such runs.
bool LemmaField(std::string_view analysis, std::string* lemma);

// Adds the folded, decoded lemma field of `analysis` to `keys`; the bytes
// the set took for it when it was new, else 0.
std::size_t AddLemmaKey(std::string_view analysis, std::string_view language,
                        std::set<std::string>* keys);

// Adds the lemma key of an analysis to the keys being made; the bytes they
// took for it, as AddLemmaKey.
using AddKey = std::function<std::size_t(std::string_view analysis)>;

// The dictionary keys of `word`: its folded form and the folded, decoded
// lemma field of every analysis that `analyse` hands to the AddKey it is
// given. The analyses are taken as they are found, so a word with a great
// many costs its distinct keys, not its analyses. std::string orders by
// unsigned bytes, a prefix before its extensions.
std::set<std::string> CandidateKeys(const std::string& word, std::string_view language,
                                    const std::function<void(const AddKey&)>& analyse);

// The same for analyses already listed.
std::set<std::string> CandidateKeys(const std::string& word,
                                    const std::vector<std::string>& analyses,
                                    std::string_view language);

// Appends every entry stored under a key to the vector; false when the
// entries could not be read.
using FetchFunction = std::function<bool(const std::string& key, std::vector<std::string>*)>;

// Fetches the keys in order and joins the distinct entries (the first key
// to deliver an entry places it) into `*result`, closed by the marker when
// anything was found. The result stops before the first entry that would
// not leave room for itself and the marker within `max_length` characters.
// False, with `*result` empty, when a fetch fails: a result missing the
// entries of one key would pass for a complete one.
bool JoinEntries(const std::set<std::string>& keys, const FetchFunction& fetch,
                 std::size_t max_length, std::u16string* result);

// The French rules ask for the process's C locale to be "French"; the first
// French lookup switches it, once per process.
void SwitchToFrenchLocaleOnce();

// For tests: how many times a lookup has switched the process locale (once
// per process at most).
int ProcessLocaleSwitches();

}  // namespace service

#endif  // VORUREZE_SERVICE_LOOKUP_PIPELINE_H_
