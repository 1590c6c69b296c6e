// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int moveFile(const std::string&, const std::string&) { return -1; }
int copyFile(const std::string&, const std::string&) { return -1; }
int fileExists(const std::string&) { return 0; }
int32_t fileSize(const std::string&) { return -1; }
int directoryExists(const std::string&) { return 0; }
int readUint16(FILE*) { return 0; }
int writeUint16(FILE*, unsigned) { return -1; }
int readNulTerminated(char*, int, FILE*) { return 0; }
}  // namespace ostrel
