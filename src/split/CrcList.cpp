#include "split/CrcList.h"

#include <sys/stat.h>

#include "format/Crc16.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace plova {

namespace {

// The list is a text file of the Windows world: every line ends with CR LF.
constexpr char kHeading[] =
    "Name             CRC   Bytes\r\n"
    "---------------  ----  -------\r\n";
constexpr char kRule[] = "------------------------------\r\n";

// Fills the digits from the right, the lowest four bits first, so leading zeros stay: 0x0A3F gives
// F, 3, A, then 0, which reads "0A3F".
std::string HexCrc(uint16_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[i] = kDigits[crc & 0xF];
    crc = static_cast<uint16_t>(crc >> 4);
  }
  return out;
}

}  // namespace

std::string CrcListPath(const std::string& indexPath) { return ReplaceExtension(indexPath, ".crc"); }

CreateOutcome OpenCrcList(CrcList& list, const std::string& indexPath) {
  if (!list.file_.Create(CrcListPath(indexPath))) return CreateOutcome::Failed(list.Path());
  if (!list.file_.Put(kHeading)) {
    list.Close();
    return CreateOutcome::Failed(list.Path());
  }
  return {};
}

bool WriteCrcLine(CrcList& list, const std::string& pieceName, uint16_t crc, int64_t bytes) {
  std::string line;
  line.reserve(pieceName.size() + 24);
  line += pieceName;
  line += "  ";
  line += HexCrc(crc);
  line += "  ";
  line += WithThousands(bytes);
  line += "\r\n";
  return list.file_.Put(line);
}

int64_t WriteFileCrcLine(CrcList& list, const std::string& piecePath) {
  const std::string name = NamePart(piecePath);
  BuildCrcTable();
  const FileCrc fc = Crc16OfFile(piecePath);
  if (fc.state == FileCrcState::Read) {
    WriteCrcLine(list, name, fc.crc, fc.length);
    return fc.length;
  }
  if (fc.state == FileCrcState::Empty) {  // the CRC of no bytes
    WriteCrcLine(list, name, Crc16Init, 0);
    return 0;
  }
  // The piece was written moments ago, so this is a failing file system; keep the list honest.
  struct stat st {};
  const bool known = ::stat(piecePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const int64_t length = known ? static_cast<int64_t>(st.st_size) : 0;
  list.file_.Put(name + "  ????  " + WithThousands(length) + "\r\n");
  list.file_.MarkFailed();
  return length;
}

bool CloseCrcList(CrcList& list, int64_t pieceCount, int64_t totalBytes, bool embeddedForm) {
  if (!list.IsOpen()) return false;
  std::string tail = kRule;
  if (embeddedForm) {
    tail += "Total  " + WithThousands(pieceCount) + " Files  ";
  } else {
    tail += "總計  " + WithThousands(pieceCount) + " 個檔案";
  }
  tail += WithThousands(totalBytes) + " Bytes\r\n";
  // The result can be dropped here because Close also reports an earlier failed write.
  list.file_.Put(tail);
  return list.Close();
}

}  // namespace plova
