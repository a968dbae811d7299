// The bridge's wire format, made so byte payloads travel as bytes (a 5 MB image
// stays 5 MB, with no text encoding and no extra copy on either side).
//
// A call: its JSON {"token", "cmd", "args", "blobs": [length, …]} in a request
// header, and its byte payloads back to back as the request body (a single
// payload is sent as it is).
//
// An answer: one binary envelope
//   u32 LE  length of the header      header: UTF-8 JSON {"ok", "value"} or {"ok", "error"}
//   u32 LE  number of blobs           each blob: u32 LE length, then its bytes
//
// Inside the JSON a byte payload is {"$bytes": index of its blob}.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::bridge {

struct Envelope {
  std::string header;
  std::vector<std::vector<std::uint8_t>> blobs;
};

inline constexpr std::size_t kMaxBlobs = 64;
// A call carries at most an upload-sized payload.
inline constexpr std::size_t kMaxBodyBytes = 256u << 20;

// A call's body, its byte payloads back to back, read once into memory of the
// size the call announces (left uninitialised: the read fills it).
class CallBody {
 public:
  explicit CallBody(std::size_t size)
      : bytes_(size ? std::make_unique_for_overwrite<std::uint8_t[]>(size) : nullptr), size_(size) {}
  std::uint8_t* data() { return bytes_.get(); }
  std::span<const std::uint8_t> bytes() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

// Reads a call's body when it is exactly `length` bytes long; nullptr otherwise.
using BodyReader = std::function<std::shared_ptr<const CallBody>(std::size_t length)>;

// Sum of the payload lengths a call announces; nullopt when there are too many
// or they add up to more than kMaxBodyBytes.
std::optional<std::size_t> announced_body_size(std::span<const std::uint64_t> lengths);

// The payloads of a call, cut from its body by the lengths its JSON gives; they
// point into `body`. nullopt when the lengths do not add up to the body exactly.
std::optional<std::vector<std::span<const std::uint8_t>>> split_blobs(std::span<const std::uint8_t> body,
                                                                    std::span<const std::uint64_t> lengths);

std::vector<std::uint8_t> encode_envelope(const Envelope& envelope);

}  // namespace vemra::bridge
