// Deleting a mail from the graph: found again from its record's texts, moved
// to Deleted Items, and only then recorded. A move that fails writes no record
// and counts as a failure, so the graph keeps the mail's point.
#pragma once

#include <string>

// True when the mail was found and moved; its "RL" record is then queued.
bool GraphMoveToDeletedItems(const std::string& storeId, const std::string& folderPath,
                             const std::string& receivedTime, const std::string& senderName,
                             const std::string& subject);
