#include "split/PieceDisguise.h"

#include "format/BlockWriter.h"
#include "format/Crc16.h"
#include "format/CrcCombine.h"
#include "format/PiecePlanning.h"
#include "format/Sha256List.h"
#include "platform/SafeFile.h"
#include "plugin/KpgFile.h"

namespace plova {

PieceDisguise::PieceDisguise(bool disguised, const LoadedPlugin* plugin)
    : disguised_(disguised), plugin_(disguised ? plugin : nullptr) {}

bool PieceDisguise::MissingPlugin() const { return disguised_ && (plugin_ == nullptr || !plugin_->IsLoaded()); }

int64_t PieceDisguise::PictureRoom() const { return disguised_ ? plugin_->header().maxEntrySize : 0; }

bool PieceDisguise::LeavesRoom(int64_t smallest, int64_t unit) const {
  return smallest >= (PictureRoom() + unit - 1) / unit;
}

PieceDisguise::Picture PieceDisguise::NextPicture(bool random, RuntimeRandom& rng) {
  Picture picture;
  if (!disguised_) return picture;
  const int pictures = plugin_->EntryCount();
  if (random) {
    picture.index = static_cast<int32_t>(rng.Next() % pictures);
  } else {
    picture.index = nextInTurn_;
    nextInTurn_ = (nextInTurn_ + 1) % pictures;
  }
  // The index is one of the loaded plugin's entries, so the size is there.
  picture.size = PluginEntrySize(*plugin_, picture.index).value_or(0);
  return picture;
}

std::string PieceDisguise::Extension(int i, const std::string& fixedExt, bool fixedExtension) const {
  // Stored extensions are plain names.
  if (!disguised_ || fixedExtension) return fixedExt;
  return '.' + PluginEntryExt(*plugin_, i);
}

bool PieceDisguise::PictureMatches(int i, int32_t recordedSize) const {
  return !disguised_ || PluginEntrySize(*plugin_, i) == recordedSize;
}

bool PieceDisguise::WritePicture(SafeOutput& piece, int i, const OutputWriter& writer,
                                 Sha256Stream* digest) const {
  if (!disguised_) return true;
  const uint8_t* picture = PluginEntryData(*plugin_, i);
  const std::optional<int32_t> size = PluginEntrySize(*plugin_, i);
  if (picture == nullptr || !size) return false;
  const auto bytes = static_cast<size_t>(*size);
  if (digest != nullptr) digest->Update(picture, bytes);
  if (!writer.Write(piece.fd(), picture, bytes)) return false;
  piece.Wrote(bytes);
  return true;
}

uint16_t PieceDisguise::FileCrc(int i, uint16_t dataCrc, int64_t dataLength) const {
  if (!disguised_) return dataCrc;
  uint16_t pictureCrc;
  {
    const std::lock_guard lock(crcMutex_);
    auto [at, added] = pictureCrcs_.try_emplace(i, uint16_t{0});
    if (added) at->second = PictureCrc(*plugin_, i);
    pictureCrc = at->second;
  }
  return Crc16Combine(pictureCrc, dataCrc, dataLength);
}

uint16_t PictureCrc(const LoadedPlugin& plugin, int i) {
  const uint8_t* picture = PluginEntryData(plugin, i);
  const std::optional<int32_t> size = PluginEntrySize(plugin, i);
  return picture && size ? Crc16(picture, static_cast<size_t>(*size)) : Crc16Init;
}

uint16_t HeaderCrc(const LoadedPlugin& plugin, int i, uint16_t dataCrc, int64_t dataLength) {
  return Crc16Combine(PictureCrc(plugin, i), dataCrc, dataLength);
}

}  // namespace plova
