/*
 * Tests the reader of a network file's header. A HeaderFields value is encoded by HeaderBytes into
 * a ByteStream, and READ_HEADER or the probe form of GET_HEADER reads it back. The tests check the
 * fields, the two texts, the byte counter and the stream position. Each damaged field must end in
 * a fatal error naming the check, the function and a code, while the probe refuses the same bytes
 * without writing anything. The text-buffer and date-format helpers that the header reader uses
 * are tested too.
 */
#include "fst/format/net_header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fst/net_test_support.h"
#include "tests/fst/test_support.h"

namespace {

using fst_test::ByteStream;
using fst_test::HeaderBytes;
using fst_test::HeaderFields;
using fst_test::kFileEpochOffset;

// The fixture turns the runtime's earliest allowed file date into the form a header stores, so
// cases can be set exactly at or just past that bound.
class NetHeaderTest : public fst_test::RuntimeTest {
 protected:
  static std::uint32_t StoredDate(std::time_t t) {
    // The stored date is the time_t value shifted by kFileEpochOffset; the reader subtracts it
    // again, which the field test checks.
    return static_cast<std::uint32_t>(t) + kFileEpochOffset;
  }
  std::uint32_t Earliest() const { return StoredDate(fst::earliest_file_date()); }
};

TEST_F(NetHeaderTest, FixedWidthReadersAreBigEndianAndCount) {
  ByteStream in(fst_test::Bytes({0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE, 0x80, 0x00, 0x01, 0x7F}));
  long counter = 0;
  // Bytes come most significant first: 01 02 03 04 reads as 0x01020304. Each read adds its width
  // to the counter, so 4 + 2 + 3 + 1 gives 10.
  EXPECT_EQ(0x01020304u, fst::read_4_bytes(in.get(), &counter, "t"));
  EXPECT_EQ(0xFFFEu, fst::read_2_bytes(in.get(), &counter, "t"));  // bytes are unsigned
  EXPECT_EQ(0x800001u, fst::read_3_bytes(in.get(), &counter, "t"));
  EXPECT_EQ(0x7Fu, fst::read_1_byte(in.get(), &counter, "t"));
  EXPECT_EQ(10, counter);
  // All ten bytes are used up, so one more byte is a fatal end-of-file that carries the caller's
  // label as the place and code 0.
  fst_test::ExpectFatal([&] { fst::read_1_byte(in.get(), &counter, "here"); },
                        "Unexpected end-of-file", "here", 0);
}

TEST_F(NetHeaderTest, ReadsTheFieldsAndStopsAtTheRecords) {
  // Header length 40, copyright location 22: a 2-byte header text at 20-21,
  // the 18-byte signature text at 22-39, the first record at 40.
  HeaderFields h;
  h.count = 0x010203;
  ByteStream in(HeaderBytes(h) + "REC");
  long counter = -1;
  // The counter ends at the header length and the stream stops at the first record byte, so the
  // reader consumes exactly the header.
  fst::FileHeader* header = fst::READ_HEADER(in.get(), &counter);
  ASSERT_NE(nullptr, header);
  // A normal read also becomes the current header, unlike a probe.
  EXPECT_EQ(header, fst::current_header());
  EXPECT_EQ(40, counter);
  EXPECT_EQ(40, in.position());
  EXPECT_EQ(1000u, header->file_length);
  EXPECT_EQ(7, header->byte_a);
  EXPECT_EQ(9, header->byte_b);
  EXPECT_EQ(22, header->copyright_location);
  EXPECT_EQ(static_cast<std::int32_t>(h.stored_date - kFileEpochOffset), header->file_date);
  EXPECT_EQ(40, header->header_length);
  EXPECT_EQ(0x010203u, header->network_count);
  EXPECT_STREQ("hi", header->header_text.text);
  EXPECT_STREQ("Direr Corporation", header->copyright_text.text);
  EXPECT_EQ(0u, header->last_word);
}

TEST_F(NetHeaderTest, AcceptedLayouts) {
  // One year in seconds after now: the reader sets no upper bound on the date.
  const std::uint32_t future = StoredDate(std::time(nullptr) + 86400 * 365);
  static const struct {
    const char* name;
    std::uint8_t location;
    std::uint16_t length;
    int date;  // 0 now, 1 earliest + 1 second, 2 next year
    const char* texts;
    const char* header_text;
    const char* copyright;
  } kCases[] = {
      {"location 21: one byte of header text", 21, 25, 0, "xabcd", "x", "abcd"},
      {"no copyright text", 0, 24, 0, "wxyz", "wxyz", ""},
      {"header of the fixed part only", 0, 20, 0, "", "", ""},
      {"one second after the earliest date", 0, 20, 1, "", "", ""},
      {"a date in the future", 0, 20, 2, "", "", ""},
  };
  for (const auto& c : kCases) {
    HeaderFields h;
    h.location = c.location;
    h.header_length = c.length;
    h.texts = c.texts;
    // Only a stored date strictly after the earliest one passes; the earliest itself is refused
    // below.
    if (c.date == 1) h.stored_date = Earliest() + 1;
    if (c.date == 2) h.stored_date = future;
    ByteStream in(HeaderBytes(h));
    long counter = 0;
    fst::FileHeader* header = fst::READ_HEADER(in.get(), &counter);
    ASSERT_NE(nullptr, header) << c.name;
    // The counter matches the header length in every layout, including 20, where both texts are
    // empty.
    EXPECT_EQ(c.length, counter) << c.name;
    EXPECT_STREQ(c.header_text, header->header_text.text) << c.name;
    EXPECT_STREQ(c.copyright, header->copyright_text.text) << c.name;
  }
}

TEST_F(NetHeaderTest, EveryCheckRefusesItsFault) {
  const std::uint32_t earliest = Earliest();
  static const struct {
    const char* name;
    void (*damage)(HeaderFields*, std::uint32_t earliest);
    const char* message;
    int code;  // -2: the value of the damaged field as set by `damage`
  } kCases[] = {
      {"file length 0", [](HeaderFields* h, std::uint32_t) { h->file_length = 0; },
       "Bad file length", 0},
      {"dated exactly 1 March 1990", [](HeaderFields* h, std::uint32_t e) { h->stored_date = e; },
       "Bad file date", -1},
      {"dated a second earlier", [](HeaderFields* h, std::uint32_t e) { h->stored_date = e - 1; },
       "Bad file date", -1},
      {"header longer than the file", [](HeaderFields* h, std::uint32_t) { h->file_length = 39; },
       "Bad header length", 40},
      {"copyright beyond the header", [](HeaderFields* h, std::uint32_t) { h->location = 41; },
       "Bad header length", 40},
      {"header shorter than its fixed part",
       [](HeaderFields* h, std::uint32_t) {
         h->header_length = 19;
         h->location = 0;
       },
       "Bad header length", 19},
      {"reserved bytes", [](HeaderFields* h, std::uint32_t) { h->reserved = 0x0100; },
       "Reserved header bytes not zeros", 0x0100},
      {"copyright location 20", [](HeaderFields* h, std::uint32_t) { h->location = 20; },
       "Bad copyright location", 20},
      {"copyright inside the fixed part", [](HeaderFields* h, std::uint32_t) { h->location = 3; },
       "Bad copyright location", 3},
      {"file ends in the fixed part", [](HeaderFields* h, std::uint32_t) { h->texts = "CUT"; },
       "Unexpected end-of-file", 0},
      {"file ends in the texts", [](HeaderFields* h, std::uint32_t) { h->texts = "hiDirer"; },
       "Unexpected end-of-file", 0},
  };
  for (const auto& c : kCases) {
    HeaderFields h;
    // Each case damages one field of an otherwise valid header, and the expected code is the value
    // that check reports, with -1 for a bad date.
    c.damage(&h, earliest);
    std::string bytes = HeaderBytes(h);
    // Cutting the fixed part: drop the last reserved bytes too.
    if (std::strcmp(c.name, "file ends in the fixed part") == 0) bytes.resize(15);
    ByteStream in(bytes);
    long counter = 0;
    std::string err = fst_test::ExpectFatal([&] { fst::READ_HEADER(in.get(), &counter); },
                                            c.message, "GET_HEADER", c.code);
    EXPECT_NE(std::string::npos, err.find(c.message)) << c.name << ": " << err;

    // The silent probe refuses the same header without a word; it skips
    // the texts, so a header cut there passes it.
    ByteStream probe(bytes);
    fst_test::OutputCapture capture;
    // The probe reads only the fixed part and reports faults by returning null, which is why the
    // case cut inside the texts is the only one it accepts.
    fst::FileHeader* probed = fst::GET_HEADER(probe.get(), &counter, nullptr, fst::kHeaderProbe);
    EXPECT_EQ(std::strcmp(c.name, "file ends in the texts") == 0, probed != nullptr) << c.name;
    EXPECT_EQ("", capture.err()) << c.name;
    fst::free_header(probed);
  }
}

TEST_F(NetHeaderTest, BadDateReportsTheDates) {
  HeaderFields h;
  h.stored_date = Earliest();
  ByteStream in(HeaderBytes(h));
  long counter = 0;
  std::string err = fst_test::ExpectFatal([&] { fst::READ_HEADER(in.get(), &counter); },
                                          "Bad file date", "GET_HEADER", -1);
  std::time_t earliest = fst::earliest_file_date();
  // The stored date equals the earliest date, so both lines of the message print the same local
  // time through GMT_DATE.
  std::tm local = *std::localtime(&earliest);
  std::string date = fst::GMT_DATE(&local);
  EXPECT_EQ("             File date is: " + date + "\nEarliest possible date is: " + date +
                "\n** ERROR: Bad file date in 'GET_HEADER' (-1) **\n",
            err);
}

TEST_F(NetHeaderTest, ProbeSkipsTheTextsAndLeavesTheCurrentHeader) {
  HeaderFields h;
  h.count = 5;
  ByteStream in(HeaderBytes(h) + "R");
  long counter = 0;
  fst::FileHeader* probe = fst::GET_HEADER(in.get(), &counter, nullptr, fst::kHeaderProbe);
  ASSERT_NE(nullptr, probe);
  EXPECT_EQ(5u, probe->network_count);
  // The probe counts just the 20 fixed bytes yet still moves the stream past the texts to position
  // 40, leaving the header text unset.
  EXPECT_EQ(20, counter);
  EXPECT_EQ(40, in.position());
  EXPECT_EQ(nullptr, probe->header_text.text);
  // A probe must not replace the header that later reads rely on.
  EXPECT_NE(probe, fst::current_header());
  fst::free_header(probe);
}

TEST_F(NetHeaderTest, GmtDateFormat) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, which yields the year and month in the expected
  // string.
  t.tm_year = 90;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 13;
  t.tm_min = 5;
  t.tm_sec = 9;
  EXPECT_STREQ("March 01, 1990 13:05:09 GMT", fst::GMT_DATE(&t));
}

TEST_F(NetHeaderTest, StringBuffersGrowByTheHeaderRules) {
  fst::TextBuffer b{nullptr, 0};
  fst::adjust_string_buffer(&b, 3);
  // A first buffer gets room for 255 characters even when fewer are asked for; capacity excludes
  // the closing NUL.
  EXPECT_EQ(255u, b.capacity);  // a first buffer holds 255 characters
  fst::set_string_buffer(&b, std::string(254, 'x').c_str());
  EXPECT_EQ(255u, b.capacity);  // still fits
  // A 255-character text fills the buffer exactly, so no growth happens.
  fst::set_string_buffer(&b, std::string(255, 'y').c_str());
  EXPECT_EQ(std::string(255, 'y'), b.text);
  EXPECT_EQ(255u, b.capacity);
  fst::set_string_buffer(&b, nullptr);
  EXPECT_STREQ("", b.text);
  std::free(b.text);

  fst::TextBuffer big{nullptr, 0};
  fst::adjust_string_buffer(&big, 300);
  EXPECT_EQ(299u, big.capacity);
  // An existing buffer is resized to exactly n bytes, so it can shrink from 299 to 9; the buffers
  // come from malloc and are released with std::free.
  fst::adjust_string_buffer(&big, 10);  // an existing buffer takes exactly n bytes
  EXPECT_EQ(9u, big.capacity);
  std::free(big.text);
}

}  // namespace
