// The input of a retry pass: the bytes a pass's stream decodes to, read back from its sink
// through the decoder's own loop, so the packer checks nothing against a decoder of its own and
// reads its input once, however long. Apart from the passes, so that it can be read on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pack/IPackSink.h"
#include "tool/IChunkSource.h"

namespace pack {

// The bytes a stream in a sink decodes to, the header's length of them, decoded a group at a
// time as they are asked for, so memory stays bounded whatever the stream's length. The stream
// may end in a group of fewer than eight tokens, as a pass that is to be read back writes it.
class IReadBack final : public IChunkSource {
 public:
  // Reads the stream in sink, which outlives the read-back; throws what the sink throws when it
  // fails, and IException when it holds no header.
  explicit IReadBack(IPackSink& sink);
  IReadBack(const IReadBack&) = delete;
  IReadBack& operator=(const IReadBack&) = delete;
  IReadBack(IReadBack&&) = delete;
  IReadBack& operator=(IReadBack&&) = delete;
  ~IReadBack() override;

  // Stores up to length of the next decoded bytes and returns their count, 0 at the end; throws
  // what the sink throws when it fails, and IException when its stream ends before the header's
  // length.
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pack
