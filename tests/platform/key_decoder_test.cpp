// The terminal key decoder: bytes as terminals send them, with the times they
// arrive, in; DOS key bytes out.

#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Bytes that arrive together at a time (ms). Before each chunk the reader has
// been watching the terminal, so a sequence whose time ran out meanwhile is
// resolved first.
struct Chunk {
  // A NUL needs a string built with a length or by appending a character, as a plain literal would
  // end there.
  std::string bytes;
  // Counted from the start of the case, not from the previous chunk, so the times must not
  // decrease.
  int at_ms = 0;
};

struct Case {
  const char* name;
  std::vector<Chunk> input;
  // A key without a character takes two entries, 0 and then its scan code: the up arrow is 0, 72.
  // That is why NUL input is expected as 0, 3 and not as a single 0.
  std::vector<int> keys;
};

std::vector<int> Decode(const std::vector<Chunk>& input) {
  KeyDecoder decoder;
  std::vector<int> keys;
  auto drain = [&] {
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  };
  Micros now = 0;
  for (const Chunk& chunk : input) {
    now = chunk.at_ms * Micros{1000};
    // Must precede the feeding. With Esc at 0 ms and "[A" at 60 ms, this settles the Esc first and
    // leaves '[' and 'A' as plain keys; fed first, they would complete an arrow.
    decoder.Tick(now);
    // Plain char may be signed, and the cast keeps a byte such as c3 at 195 instead of a negative
    // number.
    for (char c : chunk.bytes) decoder.Feed(static_cast<std::uint8_t>(c), now);
    drain();
  }
  // Settles what the input left open: a lone Esc becomes 27, while an unfinished sequence gives no
  // key.
  decoder.Tick(now + 1'000'000);  // long after the last byte
  drain();
  return keys;
}

// Several literals are split because a hex escape takes in every hex digit after it: "\x1b"
// directly followed by 1 would be read as one number. The times show that the wait is not simply
// counted from the Esc: a lone one is settled by 60 ms, yet a sequence arriving in steps of 20 ms
// is still whole at 60 ms.
const Case kCases[] = {
    {"letters and digits", {{"aZ7 ~"}}, {'a', 'Z', '7', ' ', '~'}},
    {"CR and LF are Enter", {{"\r\n"}}, {13, 13}},
    {"DEL and ^H are Backspace", {{"\x7f\x08"}}, {8, 8}},
    {"Tab", {{"\t"}}, {9}},
    {"other control keys keep their codes", {{"\x01\x1a"}}, {1, 26}},
    {"NUL is Ctrl+@, never a bare 0", {{std::string(1, '\0') + "x"}}, {0, 3, 'x'}},
    {"lone Esc after the time-out", {{"\x1b"}}, {27}},
    {"Esc, then a letter later", {{"\x1b", 0}, {"a", 100}}, {27, 'a'}},
    {"Esc Esc", {{"\x1b\x1b"}}, {27, 27}},
    {"arrows, CSI and SS3",
     {{"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD"}},
     {0, 72, 0, 80, 0, 77, 0, 75, 0, 72, 0, 75}},
    {"Home and End in every form",
     {{"\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~"}},
     {0, 71, 0, 71, 0, 71, 0, 71, 0, 79, 0, 79, 0, 79, 0, 79}},
    {"editing keys", {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}}, {0, 82, 0, 83, 0, 73, 0, 81}},
    {"F1-F4, SS3 and CSI forms",
     {{"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[14~"}},
     {0, 59, 0, 60, 0, 61, 0, 62, 0, 59, 0, 62}},
    {"F5-F12",
     {{"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~"}},
     {0, 63, 0, 64, 0, 68, 0, 133, 0, 134}},
    {"Linux console F1 and F5", {{"\x1b[[A\x1b[[E"}}, {0, 59, 0, 63}},
    {"modifiers give the base key",
     {{"\x1b[1;5A\x1b[5;3~\x1b[1;2P\x1b[1;6H"}},
     {0, 72, 0, 73, 0, 59, 0, 71}},
    {"Shift+Tab", {{"\x1b[Z"}}, {0, 15}},
    {"keypad in application mode", {{"\x1bOM\x1bOp\x1bOy\x1bOk"}}, {13, '0', '9', '+'}},
    {"Esc then a key typed fast (or Alt with it) is Esc and the key",
     {{"\x1bq\x1bM\x1b"
       "1\x1b"
       "0\x1b\r\x1b\x7f\x1b "}},
     {27, 'q', 27, 'M', 27, '1', 27, '0', 27, 13, 27, 8, 27, ' '}},
    {"an answer, Esc and the next answer typed ahead",
     {{"a", 0}, {"\x1b", 10}, {"d", 20}},
     {'a', 27, 'd'}},
    {"sequence split across reads", {{"\x1b", 0}, {"[", 20}, {"1;5", 40}, {"A", 60}}, {0, 72}},
    {"Esc then an arrow", {{"\x1b\x1b[A"}}, {27, 0, 72}},
    {"Esc, then an arrow after the time-out", {{"\x1b", 0}, {"\x1b[B", 80}}, {27, 0, 80}},
    {"brackets typed after a lone Esc", {{"\x1b", 0}, {"[A", 60}}, {27, '[', 'A'}},
    {"unknown sequences are dropped whole",
     {{"\x1b[99~\x1b[<0;3;4M\x1b[200~\x1b[?1;2c\x1b[2 q\x1bO5Xz"}},
     {'z'}},
    {"a key number too long for an int is no key", {{"\x1b[1111111111111111~x"}}, {'x'}},
    {"a cut sequence leaks nothing", {{"\x1b[1;", 0}, {"x", 100}}, {'x'}},
    {"a control byte ends a sequence and counts", {{"\x1b[1\r"}}, {13}},
    {"UTF-8 characters in code page 437",
     {{"\xc3\xa9\xe2\x96\x91\xc3\x87\xce\xb1"}},
     {130, 176, 128, 224}},
    {"characters code page 437 lacks are dropped", {{"\xe2\x82\xac\xf0\x9f\x98\x80!"}}, {'!'}},
    {"a character split across reads", {{"\xc3", 0}, {"\xa9", 5}}, {130}},
    {"invalid UTF-8 is dropped",
     {{"\xff\x80\xc0\xaf\xed\xa0\x80\xc3"
       "a\xe2\x96\r"}},
     {'a', 13}},
    {"Esc then a character beyond ASCII", {{"\x1b\xc3\xa9y"}}, {27, 130, 'y'}},
    {"Esc then Ctrl+@", {{std::string("\x1b") + '\0'}}, {27, 0, 3}},
};

TEST(KeyDecoder, DecodesTerminalKeys) {
  for (const Case& c : kCases) EXPECT_EQ(Decode(c.input), c.keys) << c.name;
}

// Follows one Esc through its wait. A deadline exists only while the byte is undecided, so there
// is none before it arrives and none after its key is taken.
TEST(KeyDecoder, AnEscWaitsForItsTimeOutOnly) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.Deadline());
  decoder.Feed(0x1b, 1'000);
  ASSERT_TRUE(decoder.Deadline());
  EXPECT_EQ(*decoder.Deadline(), 1'000 + KeyDecoder::kEscapeTimeout);
  // One microsecond early yields nothing; a tick at exactly the deadline is enough to release the
  // key.
  decoder.Tick(*decoder.Deadline() - 1);
  EXPECT_FALSE(decoder.HasKey());
  decoder.Tick(*decoder.Deadline());
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.TakeKey(), 27);
  EXPECT_FALSE(decoder.Deadline());
}

}  // namespace
}  // namespace platform
