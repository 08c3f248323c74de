#include "reader/article_reader.h"

namespace gp58::reader {

uint8_t ReaderRow = 0;
uint8_t LineByteCount = 0;

}  // namespace gp58::reader
