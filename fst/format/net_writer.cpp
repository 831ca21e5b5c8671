// Tests: tests/fst/net_roundtrip_test.cpp
//
// The byte layout written here is the one fst/format/net_reader.cpp documents at
// its top; every choice below is made so that the reader rebuilds the same
// network.
#include "fst/format/net_writer.h"

#include <algorithm>
#include <unordered_map>

#include "fst/base/diagnostics.h"
#include "fst/model/net_object.h"

namespace fst {
namespace {

// Routine name that every fatal_error raised by the helpers and by encode_network_record reports;
// encode_network_file uses its own name instead.
constexpr const char* kRoutine = "encode_network_record";

// File flag bit i stands for this network flag.
constexpr std::uint16_t kFileBitFlags[12] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0040,
                                             0x0080, 0x1000, 0x2000, 0x8000, 0x0200, 0x4000};
// File flag bits that file_flags clears from the mapped network flags and sets from the network
// itself. Bit 10 survives only for compacted networks, and bit 11 is always cleared.
constexpr int kFileBitStartFinal = 8;
constexpr int kFileBitCompacted = 9;
constexpr int kFileBitStateHeaders = 10;
constexpr int kFileBitTable = 11;

// The copyright text: the signature the facade looks for, and its zero byte.
constexpr char kCopyright[] = "Direr Corporation";
constexpr std::size_t kCopyrightLength = sizeof kCopyright;  // 18, zero byte included
constexpr std::size_t kFixedHeaderLength = 20;
// The copyright location is one byte and must exceed 20.
constexpr std::size_t kMaxHeaderText = 255 - kFixedHeaderLength;
// The facade takes the first byte equal to 'D' at or after offset 10 as the
// start of the signature, so no header byte before it may be a 'D'.
constexpr unsigned char kSignatureByte = 'D';
// Seconds from 1 January 1900 (the file's epoch) to 1 January 1970.
constexpr std::uint32_t kSecondsFrom1900To1970 = 2208988800u;

// Bytes put_number uses for a value of this magnitude.
int number_length(std::uint64_t magnitude) {
  // The first byte holds 6 value bits and each further byte 7, as in put_groups with head_bits 6.
  // For example, 63 needs 1 byte, while 64 (64 >> 6 is 1) needs 2.
  int n = 1;
  while ((magnitude >> (6 + 7 * (n - 1))) != 0) ++n;
  return n;
}

// A number whose first byte keeps `head_bits` bits below its flag bits;
// `first_flags` are or'ed into the first byte.
void put_groups(std::string* out, std::uint64_t value, int head_bits, unsigned first_flags) {
  // `more` counts the continuation bytes: the value needs head_bits + 7 * more bits. For head_bits
  // 6 and value 200, 200 >> 6 is nonzero and 200 >> 13 is zero, so more is 1. The bytes are 0x81
  // (high group 1 plus the continuation bit) and then 0x48 (200 & 0x7F).
  int more = 0;
  while ((value >> (head_bits + 7 * more)) != 0) ++more;
  unsigned first =
      first_flags | static_cast<unsigned>((value >> (7 * more)) & ((1u << head_bits) - 1));
  // 0x80 marks a byte that is followed by another, so callers must keep first_flags out of 0x80
  // and out of the low head_bits.
  if (more > 0) first |= 0x80;
  out->push_back(static_cast<char>(first));
  // Groups follow from high to low. Every byte except the last carries 0x80.
  for (int j = more - 1; j >= 0; --j) {
    unsigned byte = static_cast<unsigned>((value >> (7 * j)) & 0x7F);
    if (j > 0) byte |= 0x80;
    out->push_back(static_cast<char>(byte));
  }
}

// Bit 0x40 is always set, so an arc header is never read as a number. 0x20 marks the state's last
// arc and 0x10 a final destination. Positions above 15 spill into continuation bytes: position 5
// with last set and final clear gives the single byte 0x65.
void put_arc_header(std::string* out, std::int32_t position, bool last, bool final) {
  put_groups(out, static_cast<std::uint64_t>(position), 4,
             0x40u | (last ? 0x20u : 0u) | (final ? 0x10u : 0u));
}

// Two bytes, high byte first.
void put_fat_char(std::string* out, FatChar c) {
  out->push_back(static_cast<char>(c >> 8));
  out->push_back(static_cast<char>(c & 0xFF));
}

// A null string is written as length 0 with no characters.
void put_fat_string(std::string* out, const FatChar* s) {
  std::size_t n = s == nullptr ? 0 : fat_strlen(s);
  put_number(out, static_cast<std::int64_t>(n));
  for (std::size_t i = 0; i < n; ++i) put_fat_char(out, s[i]);
}

// A null package is replaced by the default package, so a package string is always written before
// the name.
void put_symbol_name(std::string* out, const FatChar* package, const FatChar* name) {
  put_fat_string(out, package != nullptr ? package : default_package());
  put_fat_string(out, name);
}

// Forward declaration: put_sequence and put_object call each other for nested values.
void put_object(std::string* out, const Object* object);

// A null block is written as length 0 and nothing else.
void put_block(std::string* out, const ByteBlock* block) {
  std::int32_t n = block == nullptr ? 0 : block->length;
  put_number(out, n);
  if (n > 0) out->append(reinterpret_cast<const char*>(block->bytes), static_cast<std::size_t>(n));
}

// Header: element count, then element type. A null sequence writes 0 and 0. An empty sequence
// stops after the header, so a package-symbol sequence writes its package only when it has
// elements.
void put_sequence(std::string* out, const Sequence* seq) {
  std::int32_t n = seq == nullptr ? 0 : seq->length;
  put_number(out, n);
  put_number(out, seq == nullptr ? 0 : seq->element_type);
  if (n == 0) return;
  // Package-symbol sequences share one package, written once; each element is then a bare name
  // string.
  if (seq->element_type == kElementPackageSymbols) put_fat_string(out, seq->package);
  for (std::int32_t i = 0; i < n; ++i) {
    switch (seq->element_type) {
      case kObjectInteger:
        put_number(out, seq->integers[i]);
        break;
      case kObjectCharacter:
        put_fat_char(out, seq->characters[i]);
        break;
      case kObjectString:
      case kElementPackageSymbols:
        put_fat_string(out, seq->strings[i]);
        break;
      case kObjectSymbol:
        put_symbol_name(out, seq->symbols[i].package, seq->symbols[i].name);
        break;
      case kObjectTuple:
      case kObjectSequence:
        put_sequence(out, seq->sequences[i]);
        break;
      case kObjectByteBlock:
        put_block(out, seq->blocks[i]);
        break;
      case kElementObjects:
        put_object(out, seq->objects[i]);
        break;
      default:
        fatal_error(FatalKind::kFormat, "Illegal sequence type", kRoutine, seq->element_type);
    }
  }
}

// Writes the type number and then a payload that depends on the type. The element-only kinds are
// not accepted here.
void put_object(std::string* out, const Object* object) {
  if (object == nullptr) fatal_error(FatalKind::kFormat, "Property without a value", kRoutine, 0);
  put_number(out, object->type);
  switch (object->type) {
    case kObjectInteger:
      put_number(out, object->integer);
      break;
    case kObjectCharacter:
      put_fat_char(out, object->character);
      break;
    case kObjectString:
      put_fat_string(out, object->string);
      break;
    case kObjectSymbol:
      put_symbol_name(out, object->symbol.package, object->symbol.name);
      break;
    case kObjectTuple:
    case kObjectSequence:
      put_sequence(out, object->sequence);
      break;
    case kObjectByteBlock:
      put_block(out, object->bytes);
      break;
    default:
      fatal_error(FatalKind::kFormat, "Illegal object type", kRoutine, object->type);
  }
}

// Turns an id into its label, raising the fatal error when the id names no label.
const Label* checked_label(LabelId id) {
  const Label* label = label_from_id(id);
  if (label == nullptr) fatal_error(FatalKind::kFormat, "Bad label id", kRoutine, id);
  return label;
}

// A character symbol (kinds 0 and 1) is written as its one character.
FatChar single_character(const Label* symbol) {
  // The name must hold exactly one FatChar, whichever of the two character kinds is written.
  if (symbol->name == nullptr || fat_strlen(symbol->name) != 1) {
    fatal_error(FatalKind::kFormat, "Character symbol without exactly one character", kRoutine,
                symbol->id);
  }
  return symbol->name[0];
}

// A symbol as an object of its own kind (the -1 element type of atom and
// alphabet sequences).
void put_symbol_object(std::string* out, const Label* symbol) {
  // The kind number comes first so the reader can decode each atom by itself. Kinds other than the
  // three listed are written as package and name.
  put_number(out, symbol->kind);
  switch (symbol->kind) {
    case kSymbolCharCode:
      put_number(out, single_character(symbol));
      break;
    case kSymbolFatChar:
      put_fat_char(out, single_character(symbol));
      break;
    case kSymbolFatString:
      put_fat_string(out, symbol->name);
      break;
    default:
      put_symbol_name(out, symbol->package, symbol->name);
      break;
  }
}

// Every id of an alphabet in either form, in its order.
template <typename F>
void for_each_member(const Alphabet* a, F f) {
  // A kLabelAlph alphabet lists ids in items. The other form is indexed by id, and a nonzero entry
  // means membership: items {0,1,0,1} yields ids 1 and 3.
  if (a == nullptr) return;
  for (std::int32_t i = 0; i < a->len; ++i) {
    if (a->type == kLabelAlph) {
      f(a->items[i]);
    } else if (a->items[i] != 0) {
      f(static_cast<LabelId>(i));
    }
  }
}

// Converts the name to a temporary fat string and scans the property list linearly.
bool has_property(const Property* props, const char* name) {
  const FatChar* fat = THIN_TO_TEMP_FAT(name);
  for (const Property* p = props; p != nullptr; p = p->next) {
    if (fat_strcmp(p->name, fat) == 0) return true;
  }
  return false;
}

// The labels and atoms of one record.
class LabelPlan {
 public:
  // position_ has one slot per label id, and -1 means the label has not been added. labels_ keeps
  // the order of first addition, which becomes the label order of the file.
  LabelPlan() : position_(static_cast<std::size_t>(label_count()), -1) {}

  // A repeated add is ignored, so a label keeps its first position. The record arity grows to the
  // largest label arity seen.
  void add(LabelId id) {
    const Label* label = checked_label(id);
    if (position_[static_cast<std::size_t>(id)] >= 0) return;
    position_[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(labels_.size());
    labels_.push_back(id);
    if (label->arity > arity_) arity_ = label->arity;
  }
  void add_all(const Alphabet* a) {
    for_each_member(a, [this](LabelId id) { add(id); });
  }
  // Ids that are out of range or were never added raise the fatal error, so every arc label must
  // have been added by collect or add_all first.
  std::int32_t position(LabelId id) const {
    std::int32_t p = id >= 0 && static_cast<std::size_t>(id) < position_.size()
                         ? position_[static_cast<std::size_t>(id)]
                         : -1;
    if (p < 0) fatal_error(FatalKind::kFormat, "Arc label missing from the labels", kRoutine, id);
    return p;
  }
  const std::vector<LabelId>& labels() const { return labels_; }
  // Makes the record arity at least the source's declared arity, even if no tuple label reaches
  // it.
  void raise_arity(std::int16_t arity) { arity_ = std::max(arity_, arity); }

  // Writes atoms, label count, arity and labels.
  void put(std::string* out) {
    // First pass: assigns atom indexes in label order. A symbol is its own atom, and a tuple
    // contributes each of its members.
    for (LabelId id : labels_) {
      const Label* label = checked_label(id);
      if (label->arity == 1) {
        atom(id);
      } else {
        for (int i = 0; i < label->arity; ++i) atom(label->members[i]);
      }
    }
    // The atom table precedes the label count, arity and labels, which refer to atoms by index.
    put_atoms(out);
    put_number(out, static_cast<std::int64_t>(labels_.size()));
    put_number(out, arity_);
    for (LabelId id : labels_) {
      const Label* label = checked_label(id);
      if (label->arity == 1) {
        // All k numbers equal and not -1 read back as the symbol itself,
        // OTHER included (atom index 1).
        for (int i = 0; i < arity_; ++i) put_number(out, atom_index_.at(id));
        continue;
      }
      // Each tuple must have exactly the record arity; symbols are instead repeated arity_ times.
      if (label->arity != arity_)
        fatal_error(FatalKind::kFormat, "Tuple of another arity", kRoutine, id);
      // A tuple whose members are all the same non-OTHER atom would read back as that symbol, so
      // it is rejected. An all-OTHER tuple is written as all -1 and stays distinct.
      bool all_equal = true;
      for (int i = 1; i < label->arity; ++i) {
        all_equal = all_equal && label->members[i] == label->members[0];
      }
      if (all_equal && label->members[0] != kOther) {
        fatal_error(FatalKind::kFormat, "Tuple of equal members cannot be written", kRoutine, id);
      }
      for (int i = 0; i < label->arity; ++i) {
        LabelId m = label->members[i];
        // OTHER inside a tuple is written as -1. Every other member is written as its atom index.
        put_number(out, m == kOther ? -1 : atom_index_.at(m));
      }
    }
  }

 private:
  // Epsilon and OTHER keep their ids as indexes and are not stored in atoms_. Other atoms get 2,
  // 3, ... in order of first use.
  void atom(LabelId id) {
    if (atom_index_.count(id) != 0) return;
    if (id == kEpsilon || id == kOther) {
      atom_index_[id] = id;  // the atom table's fixed entries 0 and 1
      return;
    }
    atom_index_[id] = static_cast<std::int32_t>(atoms_.size()) + 2;
    atoms_.push_back(checked_label(id));
  }

  void put_atoms(std::string* out) const {
    put_number(out, static_cast<std::int64_t>(atoms_.size()));
    // When all atoms share a kind, that kind heads the table. Mixed kinds fall back to
    // kElementObjects, with each atom written with its own kind. An empty table writes count 0
    // with the character-code kind.
    std::int32_t kind = atoms_.empty() ? kSymbolCharCode : atoms_[0]->kind;
    for (const Label* a : atoms_) {
      if (a->kind != kind) kind = kElementObjects;
    }
    put_number(out, kind);
    for (const Label* a : atoms_) {
      switch (kind) {
        case kSymbolCharCode:
          put_number(out, single_character(a));
          break;
        case kSymbolFatChar:
          put_fat_char(out, single_character(a));
          break;
        case kSymbolFatString:
          put_fat_string(out, a->name);
          break;
        case kSymbolNamed:
          put_symbol_name(out, a->package, a->name);
          break;
        default:
          put_symbol_object(out, a);
          break;
      }
    }
  }

  std::vector<std::int32_t> position_;  // by label id
  std::vector<LabelId> labels_;
  // Starts at 1 and is raised by add and raise_arity; put requires each tuple label to match it.
  std::int16_t arity_ = 1;
  // Maps a label id to its index in the written atom table.
  std::unordered_map<LabelId, std::int32_t> atom_index_;
  // Atoms in table order; atoms_[k] has index k + 2.
  std::vector<const Label*> atoms_;
};

// The sigma the reader derives from `labels` (SIGMA of fst/model/network.h), as
// membership by id.
std::vector<bool> derived_sigma(const std::vector<LabelId>& labels) {
  // In pair sigma mode each label itself is a member. Otherwise its upper and lower symbols are:
  // label a:b marks both a and b. Epsilon is cleared last, whatever produced it.
  std::vector<bool> member(static_cast<std::size_t>(label_count()), false);
  for (LabelId id : labels) {
    if (pair_sigma_mode()) {
      member[static_cast<std::size_t>(id)] = true;
    } else {
      member[static_cast<std::size_t>(upper_symbol(id))] = true;
      member[static_cast<std::size_t>(lower_symbol(id))] = true;
    }
  }
  member[kEpsilon] = false;
  return member;
}

// Writes SAVED-SIGMA when the source's sigma is not what the reader would
// derive; returns whether it did.
bool put_saved_sigma(std::string* out, const NetworkSource& src, const LabelPlan& plan) {
  const Alphabet* sigma = src.sigma();
  // If the source already carries SAVED-SIGMA, the property loop has written it, so it is not
  // written a second time.
  if (sigma == nullptr || has_property(src.properties(), "SAVED-SIGMA")) return false;
  std::vector<bool> want(static_cast<std::size_t>(label_count()), false);
  for_each_member(sigma, [&want](LabelId id) {
    // Ids at or below epsilon and ids beyond the label count are dropped, matching derived_sigma's
    // removal of epsilon.
    if (id > kEpsilon && id < static_cast<LabelId>(want.size()))
      want[static_cast<std::size_t>(id)] = true;
  });
  if (want == derived_sigma(plan.labels())) return false;
  put_fat_string(out, THIN_TO_TEMP_FAT("SAVED-SIGMA"));
  // Written as a property value: object type Sequence, member count, element type objects, and
  // then one self-describing element per member in ascending id order.
  put_number(out, kObjectSequence);
  std::int64_t n = std::count(want.begin(), want.end(), true);
  put_number(out, n);
  put_number(out, kElementObjects);
  for (std::size_t id = 0; id < want.size(); ++id) {
    if (!want[id]) continue;
    const Label* label = checked_label(static_cast<LabelId>(id));
    if (label->arity == 1) {
      put_symbol_object(out, label);
      continue;
    }
    // A tuple member is written as a nested tuple object: its arity, the element type objects, and
    // each member symbol.
    put_number(out, kObjectTuple);
    put_number(out, label->arity);
    put_number(out, kElementObjects);
    for (int i = 0; i < label->arity; ++i) put_symbol_object(out, checked_label(label->members[i]));
  }
  return true;
}

std::int64_t file_flags(const NetworkSource& src, bool start_final) {
  const Network* compact = src.compacted();
  // A compacted network's own flags take the place of the source's flags.
  std::uint16_t flags = compact != nullptr ? compact->flags : src.flags();
  std::int64_t bits = 0;
  // File bit i is set when the network flag kFileBitFlags[i] is set.
  for (int i = 0; i < 12; ++i) {
    if (flags & kFileBitFlags[i]) bits |= std::int64_t{1} << i;
  }
  bits &= ~((std::int64_t{1} << kFileBitStartFinal) | (std::int64_t{1} << kFileBitCompacted) |
            (std::int64_t{1} << kFileBitTable));
  if (start_final) bits |= std::int64_t{1} << kFileBitStartFinal;
  if (compact != nullptr) {
    bits |= std::int64_t{1} << kFileBitCompacted;
  } else {
    bits &= ~(std::int64_t{1} << kFileBitStateHeaders);
  }
  return bits;
}

// The reachable states in depth-first order and the labels of their arcs.
struct Reach {
  std::int32_t states = 0;
  std::int64_t arcs = 0;
};

// Iterative depth-first walk from the start state. Each reachable state is counted once and its
// arcs are summed. Non-epsilon labels join the plan in order of discovery, after any labels
// add_all placed first. Unreachable states are neither counted nor written.
Reach collect(const NetworkSource& src, LabelPlan* plan) {
  Reach reach;
  std::vector<bool> seen(static_cast<std::size_t>(src.state_count()), false);
  std::vector<std::int32_t> todo = {src.start_state()};
  seen[static_cast<std::size_t>(src.start_state())] = true;
  bool epsilon_used = false;
  while (!todo.empty()) {
    std::int32_t s = todo.back();
    todo.pop_back();
    ++reach.states;
    std::int32_t n = src.arc_count(s);
    reach.arcs += n;
    for (std::int32_t i = 0; i < n; ++i) {
      LabelId label;
      std::int32_t dest;
      src.get_arc(s, i, &label, &dest);
      // Destinations outside 0 .. state_count() - 1 raise the fatal error before `seen` is
      // indexed.
      if (dest < 0 || dest >= src.state_count())
        fatal_error(FatalKind::kFormat, "Bad destination state", kRoutine, dest);
      if (label == kEpsilon) {
        epsilon_used = true;
      } else {
        plan->add(label);
      }
      if (!seen[static_cast<std::size_t>(dest)]) {
        seen[static_cast<std::size_t>(dest)] = true;
        todo.push_back(dest);
      }
    }
  }
  // Last, so that the reader's removal of epsilon leaves the others in
  // their order.
  if (epsilon_used) plan->add(kEpsilon);
  return reach;
}

// The depth-first arc code the reader's get_arc walks.
void put_arc_code(std::string* out, const NetworkSource& src, const LabelPlan& plan) {
  std::int32_t start = src.start_state();
  if (src.arc_count(start) == 0) return;
  // State numbers are given in order of discovery: the start state is 0, and -1 means not yet
  // reached.
  std::vector<std::int32_t> number(static_cast<std::size_t>(src.state_count()), -1);
  number[static_cast<std::size_t>(start)] = 0;
  std::int32_t made = 1;
  struct Frame {
    std::int32_t state;
    std::int32_t next_arc;
  };
  // Frames are pushed only for states that have arcs, so each frame has at least one arc left to
  // write.
  std::vector<Frame> stack = {{start, 0}};
  // Example: state 0 has arcs a to 1 and c to 2, state 1 has arc b to 0, and state 2 has no arcs.
  // The output is header(a); header(b, last) followed by 0; header(c, last) followed by 2.
  while (!stack.empty()) {
    Frame& top = stack.back();
    std::int32_t s = top.state;
    bool last = top.next_arc + 1 == src.arc_count(s);
    LabelId label;
    std::int32_t dest;
    src.get_arc(s, top.next_arc, &label, &dest);
    std::int32_t position = plan.position(label);
    // `top` is not used after this point. The push_back below may reallocate the stack, and
    // popping first lets the new state's arcs come before its parent's remaining arcs.
    if (last) {
      stack.pop_back();
    } else {
      ++top.next_arc;
    }
    std::int32_t& dest_number = number[static_cast<std::size_t>(dest)];
    // A known destination is written as a header with its final bit clear, followed by its number.
    if (dest_number >= 0) {
      put_arc_header(out, position, last, false);
      put_number(out, dest_number);
      continue;
    }
    dest_number = made++;
    put_arc_header(out, position, last, src.is_final(dest));
    if (src.arc_count(dest) > 0) {
      // The new state's first arc header follows at once; its bit 6 tells
      // the reader the destination is new.
      stack.push_back({dest, 0});
    } else {
      // A new state without arcs has no header to follow, so its number is written instead.
      put_number(out, dest_number);
    }
  }
}

// Writes the low `width` bytes of the value, high byte first.
void put_be(std::string* out, std::uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// True when any of the low `width` bytes equals the signature byte.
bool has_signature_byte(std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    if (((value >> (8 * i)) & 0xFF) == kSignatureByte) return true;
  }
  return false;
}

}  // namespace

// Sign and magnitude: negative values set 0x40 in the first byte, leaving 6 value bits. The
// magnitude is computed as -(value + 1) + 1 so the most negative value does not overflow. For
// example, -5 becomes the byte 0x45 and 64 becomes the bytes 0x80 0x40.
void put_number(std::string* out, std::int64_t value) {
  std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  put_groups(out, magnitude, 6, value < 0 ? 0x40u : 0u);
}

NetworkView::NetworkView(const Network* net) : net_(net) {
  // A compacted network builds no tables: state_count() is 0 and the arc block stands for the
  // states.
  if (net->flags & kNetCompacted) return;
  std::unordered_map<const State*, std::int32_t> index;
  // States are numbered by their position in the state list, and the map turns state pointers back
  // into numbers.
  for (const State* s = net->states; s != nullptr; s = s->next) {
    index.emplace(s, static_cast<std::int32_t>(states_.size()));
    states_.push_back(s);
  }
  auto number_of = [&index](const State* s) {
    auto it = index.find(s);
    if (it == index.end())
      fatal_error(FatalKind::kFormat, "Arc to a state not in the network", kRoutine, 0);
    return it->second;
  };
  if (net->start == nullptr)
    fatal_error(FatalKind::kFormat, "Network without a start state", kRoutine, 0);
  start_ = number_of(net->start);
  // Arcs are flattened into one array. A vectorized state first gives one arc for each label in
  // its vector with a non-null target, in the order of the vector's label alphabet, and then its
  // listed arcs.
  for (const State* s : states_) {
    first_arc_.push_back(static_cast<std::int32_t>(arcs_.size()));
    if (s->flags & kStateVectorized) {
      const ArcVector* v = s->vector;
      for_each_member(v->labels, [&](LabelId id) {
        if (id >= 0 && id < v->size && v->targets[id] != nullptr) {
          arcs_.push_back({id, number_of(v->targets[id])});
        }
      });
    }
    for (const Arc* a = s->arcs; a != nullptr; a = a->next) {
      arcs_.push_back({a->label, number_of(a->dest)});
    }
  }
  // Closing entry, so arc_count(s) is first_arc_[s + 1] - first_arc_[s] for every state, including
  // the last.
  first_arc_.push_back(static_cast<std::int32_t>(arcs_.size()));
}

// No range check: the state must be in 0 .. state_count() - 1.
bool NetworkView::is_final(std::int32_t state) const {
  return (states_[static_cast<std::size_t>(state)]->flags & kStateFinal) != 0;
}

std::int32_t NetworkView::arc_count(std::int32_t state) const {
  return first_arc_[static_cast<std::size_t>(state) + 1] -
         first_arc_[static_cast<std::size_t>(state)];
}

void NetworkView::get_arc(std::int32_t state, std::int32_t i, LabelId* label,
                          std::int32_t* dest) const {
  const ViewArc& a =
      arcs_[static_cast<std::size_t>(first_arc_[static_cast<std::size_t>(state)] + i)];
  *label = a.label;
  *dest = a.dest;
}

const Network* NetworkView::compacted() const {
  return (net_->flags & kNetCompacted) ? net_ : nullptr;
}

// Record order: state count, arc count, file flags, properties, the atom and label tables, then
// either the compact start offset and arc block or the arc code, and last the record's byte count.
void encode_network_record(const NetworkSource& src, std::string* out) {
  const std::size_t record_start = out->size();
  const Network* compact = src.compacted();
  LabelPlan plan;
  // Raised before any labels are added, so the arity written covers both the source's declared
  // arity and its tuples.
  plan.raise_arity(src.arity());
  Reach reach;
  bool start_final = false;
  if (compact != nullptr) {
    if (compact->flags & kNetHasTable) {
      fatal_error(FatalKind::kMisuse, "Networks with a table cannot be written", kRoutine, 0);
    }
    // The block refers to labels by position in compact_labels, which the
    // reader rebuilds from the label alphabet.
    plan.add_all(compact->compact_labels != nullptr ? compact->compact_labels : compact->labels);
    // A compacted record declares the network's stored counts instead of counting by a walk.
    reach.states = compact->state_count;
    reach.arcs = compact->arc_count;
    start_final = (compact->flags & kNetStartFinal) != 0;
  } else {
    if (src.state_count() < 1)
      fatal_error(FatalKind::kFormat, "Network without states", kRoutine, 0);
    // The source's labels are added first to keep their order; collect then appends arc labels
    // they lack.
    plan.add_all(src.labels());
    reach = collect(src, &plan);
    start_final = src.is_final(src.start_state());
  }
  put_number(out, reach.states);
  put_number(out, reach.arcs);
  put_number(out, file_flags(src, start_final));

  // Properties are built apart because their count comes first and SAVED-SIGMA may still add one.
  std::string props;
  std::int64_t prop_count = 0;
  for (const Property* p = src.properties(); p != nullptr; p = p->next, ++prop_count) {
    put_fat_string(&props, p->name);
    put_object(&props, static_cast<const Object*>(p->value));
  }
  if (compact == nullptr && put_saved_sigma(&props, src, plan)) ++prop_count;
  put_number(out, prop_count);
  out->append(props);

  plan.put(out);
  if (compact != nullptr) {
    put_number(out, compact->start_offset);
    put_number(out, compact->arc_block_length);
    if (compact->arc_block_length > 0) {
      out->append(reinterpret_cast<const char*>(compact->arc_block),
                  static_cast<std::size_t>(compact->arc_block_length));
    }
  } else {
    put_arc_code(out, src, plan);
  }
  // The byte count counts itself.
  std::uint64_t length = out->size() - record_start;
  // The count includes its own bytes. For a length of 62, n = 1 works (63 fits one byte). For 63,
  // 64 would need two bytes, so n = 2 and 65 is written.
  int n = 1;
  while (number_length(length + static_cast<std::uint64_t>(n)) != n) ++n;
  put_number(out, static_cast<std::int64_t>(length) + n);
}

std::string encode_network_file(const std::vector<const NetworkSource*>& nets,
                                const NetworkFileOptions& options) {
  const char* routine = "encode_network_file";
  // An empty header text becomes one space, so the text always has 1 or more bytes.
  std::string text = options.header_text.empty() ? std::string(" ") : options.header_text;
  for (char c : text) {
    if (c == '\0' || static_cast<unsigned char>(c) == kSignatureByte) {
      fatal_error(FatalKind::kFormat, "Header text with a zero byte or a 'D'", routine,
                  static_cast<unsigned char>(c));
    }
  }
  // The header length is written as 2 bytes at offsets 13 and 14, past offset 10, so spaces are
  // added until neither byte is 'D'. A 30-byte text gives 20 + 30 + 18 = 68, the value of 'D', so
  // one space makes it 69. The location byte at offset 6 precedes offset 10 and is not checked.
  while (has_signature_byte(
      static_cast<std::uint32_t>(kFixedHeaderLength + text.size() + kCopyrightLength), 2)) {
    text.push_back(' ');
  }
  // The location, 20 + text length, must fit in one byte.
  if (text.size() > kMaxHeaderText) {
    fatal_error(FatalKind::kFormat, "Header text too long", routine, static_cast<int>(text.size()));
  }
  const std::uint32_t count = static_cast<std::uint32_t>(nets.size());
  // The count is written in 3 bytes after offset 10, so a count with a 'D' byte, such as 68,
  // cannot be written.
  if (nets.size() > 0xFFFFFF || has_signature_byte(count, 3)) {
    fatal_error(FatalKind::kMisuse, "Network count cannot be written", routine,
                static_cast<int>(nets.size()));
  }
  std::string records;
  // Records are encoded before the header, since the header begins with the total file length.
  for (const NetworkSource* net : nets) encode_network_record(*net, &records);

  const std::uint32_t location = static_cast<std::uint32_t>(kFixedHeaderLength + text.size());
  const std::uint32_t header_length = location + static_cast<std::uint32_t>(kCopyrightLength);
  const std::uint64_t file_length = header_length + records.size();
  if (file_length > 0xFFFFFFFFu) fatal_error(FatalKind::kFormat, "File too long", routine, 0);
  // A zero date means the current time. The value is shifted to the file's 1900 epoch and
  // truncated to 32 bits.
  std::time_t date = options.date != 0 ? options.date : std::time(nullptr);
  std::uint32_t stored = static_cast<std::uint32_t>(date) + kSecondsFrom1900To1970;
  // Offset 10 holds the date's low byte.
  if ((stored & 0xFF) == kSignatureByte) --stored;

  std::string out;
  out.reserve(static_cast<std::size_t>(file_length));
  put_be(&out, static_cast<std::uint32_t>(file_length), 4);
  out.push_back(0);  // header bytes A and B: no meaning
  out.push_back(0);
  out.push_back(static_cast<char>(location));
  put_be(&out, stored, 4);
  put_be(&out, header_length, 2);
  put_be(&out, count, 3);
  put_be(&out, 0, 4);  // reserved
  out += text;
  out.append(kCopyright, kCopyrightLength);
  out += records;
  return out;
}

}  // namespace fst
