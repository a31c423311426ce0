#pragma once
// Writing the parts of a KPX index, field by field, in file order. Every write is checked; a
// short write is a failure. The caller still has to check fclose: these functions only hand the
// bytes to the stream.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/Kpx.h"
#include "format/KpxReader.h"

namespace plova {

// A KpxText: the 16-bit byte length, then the bytes when there are any. A text longer than 65535
// bytes cannot be described by its length field and is refused, writing nothing.
enum class KpxTextWrite { Done, TooLong, LengthNotWritten, BytesNotWritten };
KpxTextWrite WriteKpxText(std::FILE* f, const std::string& text);

// The header, little-endian, in the form its kind says: 24 bytes, or in the large form 24 with
// -1 in the 32-bit sourceSize followed by the 64-bit sourceSize. Today's form takes the low 32
// bits of sourceSize. WriteKpxHeader is true when all were written.
bool WriteKpxHeader(std::FILE* f, const KpxHeader& h);
std::vector<uint8_t> EncodeKpxHeader(const KpxHeader& h);

// pieceName, dataSize (int32, or int64 in the large form), dataCrc and, for the disguised kinds
// of h, headerIndex and headerSize.
bool WritePieceRecord(std::FILE* f, const PieceRecord& r, const KpxHeader& h);

// The 18-byte digest password record: passwordCrc, then passwordDigest.
bool WriteDigestRecord(std::FILE* f, const DigestRecord& r);

// The 2-byte SourceCrc trailer.
bool WriteSourceCrc(std::FILE* f, uint16_t crc);

// The bytes of a whole index as the fields of `index` describe it, in file order, for fixtures
// and for tools that copy an index. The header is taken as it is (pieceCount is not recomputed)
// and chooses the form; pluginName is written for the disguised kinds, the password record by
// PasswordForm (1 writes the legacy record as stored, which this system's splits never do),
// SourceCrc only when it has one. Texts longer than 65535 bytes are cut to that length.
std::vector<uint8_t> EncodeKpxIndex(const KpxIndex& index);

// EncodeKpxIndex written to a file; true when every byte was written and the file closed.
bool WriteKpxIndexFile(const std::string& path, const KpxIndex& index);

}  // namespace plova
