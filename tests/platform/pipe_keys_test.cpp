// Keys from piped input: UTF-8 text, one character a key, Enter for ever at
// the end.

#include "platform/pipe/pipe_keys.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> reads;  // the input, as it arrives read by read
  std::vector<int> keys;           // the keys taken before the end
};

const Case kCases[] = {
    {"characters", {"ab 1"}, {'a', 'b', ' ', '1'}},
    {"CR LF is one Enter", {"a\r\nb"}, {'a', 13, 'b'}},
    {"CR CR is two", {"\r\r"}, {13, 13}},
    {"LF LF is two", {"\n\n"}, {13, 13}},
    {"LF CR is two", {"\n\r"}, {13, 13}},
    {"CR LF split across reads", {"\r", "\nx"}, {13, 'x'}},
    {"DEL and BS are Backspace", {"x\x7fy\x08"}, {'x', 8, 'y', 8}},
    {"Esc", {"\x1b"}, {27}},
    {"other control characters are dropped", {std::string("a\x01\tb") + '\0' + "\x1f"}, {'a', 'b'}},
    {"UTF-8 in code page 437", {"\xc3\xa9\xe2\x96\x91"}, {130, 176}},
    {"a character split across reads", {"\xc3", "\xa9"}, {130}},
    {"characters code page 437 lacks",
     {"\xe2\x82\xac"
      "a"},
     {'a'}},
    {"invalid bytes",
     {"\xff\xc3"
      "a\x80\xc0\xaf\r"},
     {'a', 13}},
    {"a character cut by the end", {"\xc3"}, {}},
};

TEST(PipeDecoder, DecodesTextThenEnterForEver) {
  for (const Case& c : kCases) {
    PipeDecoder decoder;
    for (const std::string& read : c.reads)
      for (char byte : read) decoder.Feed(static_cast<std::uint8_t>(byte));
    std::vector<int> before_end;
    while (decoder.HasKey()) before_end.push_back(decoder.TakeKey());
    EXPECT_EQ(before_end, c.keys) << c.name;
    decoder.End();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(decoder.HasKey()) << c.name;
      EXPECT_EQ(decoder.TakeKey(), 13) << c.name;
    }
  }
}

// A pipe with a writer that has not finished.
class Pipe {
 public:
#ifdef _WIN32
  Pipe() { EXPECT_EQ(_pipe(fds_, 4096, _O_BINARY), 0); }
#else
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
#endif
  ~Pipe() {
    close(fds_[0]);
    CloseWriter();
  }
  int reader() const { return fds_[0]; }
  void Write(const std::string& bytes) {
    EXPECT_EQ(write(fds_[1], bytes.data(), static_cast<unsigned>(bytes.size())),
              static_cast<int>(bytes.size()));
  }
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(PipeKeys, ReadsOnlyWhatTheKeysNeed) {
  Pipe pipe;
  PipeKeys keys(pipe.reader());
  EXPECT_FALSE(keys.Poll()) << "nothing written yet: no key, and no wait";
  pipe.Write("h\xc3\xa9llo");
  ASSERT_TRUE(keys.Poll());
  EXPECT_EQ(keys.Take(), 'h');
  EXPECT_EQ(keys.Take(), 130);
  char rest[8] = {};
  EXPECT_EQ(read(pipe.reader(), rest, sizeof rest), 3) << "the bytes not yet needed stay unread";
  EXPECT_EQ(std::string(rest, 3), "llo");
}

TEST(PipeKeys, EndOfInputIsEnterForEver) {
  Pipe pipe;
  PipeKeys keys(pipe.reader());
  pipe.Write("a\n");
  pipe.CloseWriter();
  EXPECT_EQ(keys.Take(), 'a');
  EXPECT_EQ(keys.Take(), 13);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(keys.Poll());
    EXPECT_EQ(keys.Take(), 13);
  }
}

// Linux only: the poller's sleep is seen in /proc.
#ifndef _WIN32
// On a virtual clock a poll waits for the writer: it comes back with the key
// once written, or with Enter once the input ends, never with "no key".
TEST(PipeKeys, PollsThatWaitComeBackWithAKey) {
  for (const bool end_instead : {false, true}) {
    Pipe pipe;
    PipeKeys keys(pipe.reader(), /*polls_wait=*/true);
    std::atomic<pid_t> tid{0};
    bool polled = false;
    std::thread poller([&] {
      tid = static_cast<pid_t>(syscall(SYS_gettid));
      polled = keys.Poll();
    });
    // Write only once the poller sleeps in its poll.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the poll never waited";
      if (tid != 0) {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid.load()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const std::size_t paren = text.rfind(')');
        if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S') break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (end_instead) {
      pipe.CloseWriter();
    } else {
      pipe.Write("x");
    }
    poller.join();
    EXPECT_TRUE(polled);
    EXPECT_EQ(keys.Take(), end_instead ? 13 : 'x');
  }
}
#endif

}  // namespace
}  // namespace platform
