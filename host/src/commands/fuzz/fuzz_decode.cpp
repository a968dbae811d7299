// libFuzzer entry: any bytes through the whole command (decode, resize, encode).
#include <cstddef>
#include <cstdint>
#include <span>

#include "commands.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A small maxDim keeps resizing and encoding cheap, so the time goes to the decoders.
  (void)vemra::commands::compress_to_webp(std::span<const std::uint8_t>(data, size), 0.5f, 48);
  return 0;
}
