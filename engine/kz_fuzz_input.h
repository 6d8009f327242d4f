// One hostile base from one blob, shared by the fuzz target and the test that
// replays the inputs it found: the first 160 bytes become "filterdb.kzd", the
// rest "filterdb.kzn"; "filterdb.kzs" is left empty. The base is then opened,
// used and closed through the interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// hostDir is the folder that windowsDir names. Returns the result of KZOpenBase.
int OpenBaseFromBlob(const std::uint8_t* data, std::size_t size, const std::string& hostDir,
                     const char* windowsDir);
