#pragma once
// PAR2 packets made by hand, as recovery files brought from elsewhere may hold them. The checksum
// is left zero: par2 would refuse such a packet, a scan for the names it might take looks anyway.
#include <cstdint>
#include <string>

namespace plova::test {

// A packet of type (16 bytes) in recovery set setId; the body is padded to a multiple of four.
inline std::string Par2Packet(const char* type, std::string body, char setId = '\x11') {
  while (body.size() % 4) body += '\0';
  std::string packet("PAR2\0PKT", 8);
  const uint64_t packetLength = 64 + body.size();
  for (int i = 0; i < 8; ++i) packet += static_cast<char>(packetLength >> (8 * i));
  packet += std::string(16, '\0') + std::string(16, setId) + std::string(type, 16);
  return packet + body;
}

// A file description packet for name of length bytes.
inline std::string Par2FileDesc(const std::string& name, uint64_t length, char setId = '\x11') {
  std::string body(48, '\0');
  for (int i = 0; i < 8; ++i) body += static_cast<char>(length >> (8 * i));
  return Par2Packet("PAR 2.0\0FileDesc", body + name, setId);
}

}  // namespace plova::test
