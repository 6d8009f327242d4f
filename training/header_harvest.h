// Harvesting receiving host and recipient pairs from the transport headers of
// the training mails, to dress the sample spam with (see sample_spam_learning.h).
#pragma once

#include <string>

#include "training/training_objects.h"

// Reads one training mail's transport headers through the run's
// g_TrainSBaseFunc and appends its pair to g_InetHeaderList.
void AddInetHeader(const std::string& entryId, const std::string& storeId);

// The same over a header text already read: the text goes to the debugger
// output; a pair is appended to list only when both its texts were found; a
// malformed recipient line writes the harvest's error-log line.
void AddInetHeaderFromText(const std::string& headers, InetHeaderList& list);
