#pragma once
// The picture in front of a disguised piece file: which of the plugin's pictures a piece shows,
// the extension it then takes, the room pictures keep in the size limits, the piece file's CRC and
// the picture's bytes. The split and the re-split ask this one unit; a plain set is the same unit
// without a plugin: no picture, no room, the CRC of the data alone.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace plova {

class LoadedPlugin;
class OutputWriter;
class RuntimeRandom;
class SafeOutput;
class Sha256Stream;

class PieceDisguise {
 public:
  // Plain when `disguised` is false (the plugin is then never looked at).
  PieceDisguise(bool disguised, const LoadedPlugin* plugin);
  PieceDisguise(const PieceDisguise&) = delete;
  PieceDisguise& operator=(const PieceDisguise&) = delete;

  bool disguised() const { return disguised_; }
  // A disguised run cannot begin without a loaded plugin.
  bool MissingPlugin() const;

  // The most any picture takes (0 plain): the room the size limits keep for it.
  int64_t PictureRoom() const;
  // Whether a smallest piece size of `smallest` units leaves room for the largest picture; one of
  // exactly the largest picture's size does.
  bool LeavesRoom(int64_t smallest, int64_t unit) const;

  // The picture of the next planned piece and its size: drawn at random, or taken in turn.
  struct Picture {
    int32_t index = 0;
    int32_t size = 0;
  };
  Picture NextPicture(bool random, RuntimeRandom& rng);

  // The extension of a piece showing picture i: the picture's own, so that a piece opens as what
  // it shows, unless a fixed one was asked for.
  std::string Extension(int i, const std::string& fixedExt, bool fixedExtension) const;

  // The bytes of a piece file before its data, as the index records them (0 plain).
  int32_t FrontBytes(int32_t recordedSize) const { return disguised_ ? recordedSize : 0; }
  // Whether picture i still has the size the index records: a piece could not be made again
  // byte for byte from another.
  bool PictureMatches(int i, int32_t recordedSize) const;

  // Writes picture i at the end of piece, into digest too when given; nothing for a plain piece.
  // False when there is no such picture or the write fails.
  bool WritePicture(SafeOutput& piece, int i, const OutputWriter& writer, Sha256Stream* digest = nullptr) const;

  // The CRC of the whole piece file: the picture's, taken once per run however many pieces show
  // it (any thread may ask), continued over the dataLength data bytes of CRC dataCrc.
  uint16_t FileCrc(int i, uint16_t dataCrc, int64_t dataLength) const;

 private:
  const bool disguised_;
  const LoadedPlugin* const plugin_;
  int32_t nextInTurn_ = 0;
  mutable std::mutex crcMutex_;
  mutable std::map<int, uint16_t> pictureCrcs_;
};

// The CRC of a disguised piece file: Crc16 over the picture of entry i followed by the piece's
// dataLength data bytes, whose own Crc16 is dataCrc.
uint16_t HeaderCrc(const LoadedPlugin& plugin, int i, uint16_t dataCrc, int64_t dataLength);
// Crc16 of the picture of entry i; Crc16Init (that of no bytes) when there is no such entry.
uint16_t PictureCrc(const LoadedPlugin& plugin, int i);

}  // namespace plova
