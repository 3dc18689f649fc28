// The crunched screen decoder on any bytes at any start offset: the first four
// bytes are the offset (little-endian, signed), the rest is the image. The
// image span ends exactly where the input ends, so a read past its length is
// an ASan error; the text memory sits between two guard blocks, so a write
// the memory's bounds checks let through shows as a changed guard.

#include <algorithm>
#include <cstring>

#include "appform/crunched.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr std::size_t kGuardBytes = 4096;
constexpr std::uint8_t kGuard = 0xA5;

struct GuardedMemory {
  std::uint8_t before[kGuardBytes];
  platform::TextMemory video;
  std::uint8_t after[kGuardBytes];
};

bool Untouched(const std::uint8_t (&guard)[kGuardBytes]) {
  return std::all_of(std::begin(guard), std::end(guard),
                     [](std::uint8_t b) { return b == kGuard; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nux_fuzz::FuzzInput input(data, size);
  const std::int64_t destination = input.Int32();
  const appform::CrunchedImage image = input.Rest();

  static GuardedMemory memory;
  std::memset(memory.before, kGuard, kGuardBytes);
  std::memset(memory.after, kGuard, kGuardBytes);
  // A pattern in memory, so that bytes the stream does not write are seen to
  // keep what they held.
  for (std::size_t i = 0; i < platform::kTextMemoryBytes; ++i)
    memory.video.Write(static_cast<std::int64_t>(i), static_cast<std::uint8_t>(i * 7 + 3));

  appform::DecodeCrunched(memory.video, image, destination);

  nux_fuzz::Check(Untouched(memory.before), "a write landed before the text memory");
  nux_fuzz::Check(Untouched(memory.after), "a write landed after the text memory");
  // The stream only moves forward from its first cell.
  const std::int64_t untouched_end =
      std::clamp<std::int64_t>(destination, 0, platform::kTextMemoryBytes);
  for (std::int64_t i = 0; i < untouched_end; ++i)
    nux_fuzz::Check(memory.video.Read(i) == static_cast<std::uint8_t>(i * 7 + 3),
                    "a byte before the first cell changed");
  return 0;
}
