// Reading a MAPI stream to its end.
#pragma once

#include <string>

#include "platform/mapi/stream.h"

// Reads chunks of at most `chunk` bytes until a read gives none. A count the
// stream reports beyond what was asked is not believed: nothing is ever taken
// from past the chunk buffer. The stream's failure code when a read fails.
HRESULT ReadWholeStream(IStream* stream, ULONG chunk, std::string& out);
