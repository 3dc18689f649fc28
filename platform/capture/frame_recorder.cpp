/*
 * Lets mode 13h frames share Picture with text pictures by widening the DAC's levels on the way.
 */
#include "platform/capture/frame_recorder.h"

#include "platform/vga_pc/vga_raster.h"

namespace platform {

void FrameRecorder::Frame(std::int64_t retrace, std::span<const std::uint8_t, kFrameBytes> frame,
                          std::span<const std::uint8_t, kDacBytes> dac) {
  Picture(retrace, frame, DacPaletteBytes(dac));
}

}  // namespace platform
