// Keys from piped input: UTF-8 text, one character a key, Enter for ever at
// the end.

#include "platform/pipe/pipe_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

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
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    CloseWriter();
  }
  int reader() const { return fds_[0]; }
  void Write(const std::string& bytes) {
    EXPECT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A pipe is read in blocks, not a byte a call: the keys of one write come
// with one read. A file is read in blocks too, and gets back what was read
// past the last key taken, for whatever reads it next.
TEST(PipeKeys, ReadsInBlocksAndGivesAFileBackWhatTheKeysDidNotNeed) {
  {
    Pipe pipe;
    PipeKeys keys(pipe.reader());
    EXPECT_FALSE(keys.Poll()) << "nothing written yet: no key, and no wait";
    pipe.Write("h\xc3\xa9llo");
    ASSERT_TRUE(keys.Poll());
    EXPECT_EQ(keys.Take(), 'h');
    EXPECT_EQ(keys.Take(), 130);
    pollfd waiting{pipe.reader(), POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "the rest was read with the first key";
    EXPECT_EQ(keys.Take(), 'l');
    EXPECT_EQ(keys.Take(), 'l');
    EXPECT_EQ(keys.Take(), 'o');
  }
  char path[] = "/tmp/pipe_keys_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  ASSERT_EQ(write(fd, "h\xc3\xa9llo", 6), 6);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  {
    PipeKeys keys(fd);
    EXPECT_EQ(keys.Take(), 'h');
    EXPECT_EQ(keys.Take(), 130);
  }
  char rest[8] = {};
  EXPECT_EQ(read(fd, rest, sizeof rest), 3) << "the bytes not needed are given back";
  EXPECT_EQ(std::string(rest, 3), "llo");
  close(fd);
}

// The LF of a CR LF whose CR was the last key taken belongs to that line:
// the next reader of the file starts after it, whether it was read with the
// CR or is still in the file.
TEST(PipeKeys, AFileGivenBackStartsAfterTheLastLinesEnd) {
  const struct {
    const char* name;
    std::string text;
    std::size_t block_end;  // bytes the first read takes (0: all)
    std::string rest;
  } cases[] = {
      {"cr_lf_read_together", "ab\r\nnext\r\n", 0, "next\r\n"},
      {"lf_still_in_the_file", "ab\r\nnext\r\n", 3, "next\r\n"},
      {"cr_alone", "ab\rnext", 0, "next"},
      {"cr_alone_at_a_block_end", "ab\rnext", 3, "next"},
      {"lf_alone", "ab\nnext", 0, "next"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char path[] = "/tmp/pipe_keys_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    // A file cut where the first block ends: the rest is appended once the
    // keys have read the first part.
    const std::string first = c.block_end == 0 ? c.text : c.text.substr(0, c.block_end);
    ASSERT_EQ(write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    {
      PipeKeys keys(fd);
      EXPECT_EQ(keys.Take(), 'a');
      EXPECT_EQ(keys.Take(), 'b');
      EXPECT_EQ(keys.Take(), 13);
      if (c.block_end != 0) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        const std::string second = c.text.substr(c.block_end);
        ASSERT_EQ(pwrite(fd, second.data(), second.size(), static_cast<off_t>(c.block_end)),
                  static_cast<ssize_t>(second.size()));
        ASSERT_EQ(lseek(fd, at, SEEK_SET), at);
      }
    }
    char rest[16] = {};
    const ssize_t n = read(fd, rest, sizeof rest);
    EXPECT_EQ(std::string(rest, n > 0 ? static_cast<std::size_t>(n) : 0), c.rest);
    close(fd);
  }
}

// With a line capacity, characters past it are dropped before they become
// keys, as the field drops them; Backspace makes room again, and Enter or
// Esc starts a new line.
TEST(PipeDecoder, DropsWhatALineCannotHold) {
  const struct {
    const char* name;
    std::string input;
    std::string keys;
  } kLines[] = {
      {"a line past the field", "abcdef\n", "abc\r"},
      {"Backspace makes room",
       "abcd\x7f"
       "ef\n",
       "abc\be\r"},
      {"Backspace on an empty line counts nothing",
       "\x7f\x7f"
       "abcd\n",
       "\b\babc\r"},
      {"Enter and Esc start again",
       "abcd\r\nxyzw\x1b"
       "12345",
       "abc\rxyz\x1b"
       "123"},
      {"UTF-8 counts one a character", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\x82\x82\x82"},
  };
  for (const auto& c : kLines) {
    PipeDecoder decoder(3);
    for (char byte : c.input) decoder.Feed(static_cast<std::uint8_t>(byte));
    std::string keys;
    while (decoder.HasKey()) keys += static_cast<char>(decoder.TakeKey());
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

// An endless line (no line end ever: /dev/zero, a program that never ends
// its line) is refused once it passes the bound, however few keys it gave;
// a line end before the bound starts the count again.
TEST(PipeKeys, ALineLongerThanTheBoundIsRefused) {
  const int zero = open("/dev/zero", O_RDONLY);
  ASSERT_GE(zero, 0);
  {
    PipeKeys keys(zero, false, 34);
    EXPECT_THROW(keys.Take(), OverlongInput);
  }
  close(zero);
  for (const bool line_end : {false, true}) {
    char path[] = "/tmp/pipe_keys_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    std::string text(PipeKeys::kLongestLine - 1, 'y');
    text += line_end ? "\n" : "y";
    text += std::string(PipeKeys::kLongestLine - 1, 'y') + "y";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    PipeKeys keys(fd, false, 34);
    std::size_t taken = 0;
    auto take_all = [&] {
      for (;;) {
        const std::uint8_t key = keys.Take();
        ++taken;
        if (key == 13 && taken > 100) return;  // past the end: Enter for ever
      }
    };
    if (line_end) {
      EXPECT_NO_THROW(take_all());
      EXPECT_GT(taken, 68u);
    } else {
      EXPECT_THROW(take_all(), OverlongInput);
      EXPECT_EQ(taken, 34u) << "the field's 34 characters, the rest dropped";
    }
    close(fd);
  }
}

// Looking ahead refuses an endless line before the run, and changes nothing
// else: a file is left where it was, what a pipe or device gave is kept for
// the keys, and nothing waits for a writer.
TEST(PipeKeys, LookingAheadRefusesAnEndlessLineAndKeepsEverythingElse) {
  const std::string overlong(PipeKeys::kLongestLine + 1, 'y');
  const struct {
    const char* name;
    std::string text;
    bool refused;
  } kFiles[] = {
      {"short lines", "ab\ncd\r\n", false},
      {"a line of the bound exactly", std::string(PipeKeys::kLongestLine, 'y') + "\n", false},
      {"an endless first line", overlong, true},
      {"an endless line after short ones", "ab\r\n" + overlong, true},
  };
  for (const auto& c : kFiles) {
    char path[] = "/tmp/pipe_keys_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    const std::string text = "x" + c.text;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(lseek(fd, 1, SEEK_SET), 1);  // the input starts past what another reader took
    PipeKeys keys(fd, false, 34);
    if (c.refused) {
      EXPECT_THROW(keys.LookAhead(), OverlongInput) << c.name;
      EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 1) << c.name << ": the file was moved";
    } else {
      EXPECT_NO_THROW(keys.LookAhead()) << c.name;
      EXPECT_EQ(keys.Take(), c.text[0]) << c.name;
    }
    close(fd);
  }
  {
    const int zero = open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    PipeKeys keys(zero, false, 34);
    EXPECT_THROW(keys.LookAhead(), OverlongInput);
    close(zero);
  }
  {
    Pipe pipe;
    PipeKeys keys(pipe.reader());
    keys.LookAhead();  // nothing written yet: no wait
    pipe.Write("ab\ncd");
    keys.LookAhead();
    pipe.Write("e");
    pipe.CloseWriter();
    std::string taken;
    for (int i = 0; i < 7; ++i) taken += static_cast<char>(keys.Take());
    EXPECT_EQ(taken, "ab\rcde\r");
  }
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

}  // namespace
}  // namespace platform
